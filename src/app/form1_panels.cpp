// SPDX-License-Identifier: GPL-3.0-or-later
// The parked output panels: preset lists, panel buttons and the exclusive
// "Activate conversion" boxes. None of it reaches a conversion.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/flat_button.h"
#include "app/form1.h"

namespace kx {

void Form1::primePanels() {
  chkComputer->setChecked(true);  // a change from code is a click: the exclusion runs
  chkMobile->setChecked(false);
  initCombo();
  chkMobile->hide();
  chkComputer->hide();
  Combo1->hide();
  Combo2->hide();
  pb1->setValue(0);
  pb1->setFormat(QStringLiteral("0 %"));
}

// Appends without clearing; the lists start with nothing selected.
void Form1::initCombo() {
  for (const PresetEntry& entry : presetEntries()) {
    QComboBox* list = entry.list == PresetList::Combo1 ? Combo1 : Combo2;
    list->addItem(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
  }
  Combo1->setCurrentIndex(-1);
  Combo2->setCurrentIndex(-1);
}

QWidget* Form1::panelControl(PanelControl control) const {
  switch (control) {
    case PanelControl::SB2: return SB2;
    case PanelControl::txturl: return txturl;
    case PanelControl::cmdCancel: return cmdCancel;
    case PanelControl::Command1: return Command1;
    case PanelControl::Combo1: return Combo1;
    case PanelControl::Combo2: return Combo2;
    case PanelControl::chkMobile: return chkMobile;
    case PanelControl::chkComputer: return chkComputer;
    case PanelControl::pb1: return pb1;
  }
  return nullptr;
}

void Form1::applyPanel(PanelButton button) {
  for (const PanelRow& row : panelRows(button)) {
    const auto visible =
        panelRowVisible(row.visibility, chkComputer->isChecked(), chkMobile->isChecked());
    if (visible) panelControl(row.control)->setVisible(*visible);
  }
}

void Form1::Command2_Click() { applyPanel(PanelButton::FileSelect); }
void Form1::Command3_Click() { applyPanel(PanelButton::Computer); }
void Form1::Command4_Click() { applyPanel(PanelButton::Mobile); }

void Form1::chkComputer_Click() {
  if (const auto other = otherBoxAfterClick(chkComputer->isChecked())) chkMobile->setChecked(*other);
}

void Form1::chkMobile_Click() {
  if (const auto other = otherBoxAfterClick(chkMobile->isChecked())) chkComputer->setChecked(*other);
}

// Enabled is the Boolean the cancel action sets on the download button.
void Form1::cmdCancel_Click() {
  SB2->setText(QString());
  Command1->setEnabled(true);
}

}  // namespace kx
