#include "app/form1.h"

namespace kx {

void Form1::initCombo() { }
void Form1::Command2_Click() { }
void Form1::Command3_Click() { }
void Form1::Command4_Click() { }
void Form1::chkComputer_Click() { }
void Form1::chkMobile_Click() { }
void Form1::cmdCancel_Click() { }

}  // namespace kx
