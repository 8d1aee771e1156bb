// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the window tests reach Form1's controls, which are the window's
// own: a friend that lends each of them out under the window's name for it.
//   kxtest::ui(form).tslide->setValue(3);

#include "app/form1.h"

namespace kx {

struct Form1TestAccess {
  explicit Form1TestAccess(Form1& form)
      : Image6(form.Image6),
        Image7(form.Image7),
        imdashoff(form.imdashoff),
        imdashon(form.imdashon),
        imxoff(form.imxoff),
        imxon(form.imxon),
        Image2(form.Image2),
        time1(form.time1),
        Command6(form.Command6),
        Command9(form.Command9),
        stop(form.stop),
        Command5(form.Command5),
        pb2(form.pb2),
        Label7(form.Label7),
        Label8(form.Label8),
        Label4(form.Label4),
        Label9(form.Label9),
        Label11(form.Label11),
        textresh(form.textresh),
        Label10(form.Label10),
        textresw(form.textresw),
        handresbt(form.handresbt),
        wslide(form.wslide),
        hslide(form.hslide),
        Picture2(form.Picture2),
        tslide(form.tslide),
        Label5(form.Label5),
        Check1(form.Check1),
        Label12(form.Label12),
        Check2(form.Check2),
        Label13(form.Label13),
        Shape(form.Shape),
        Line2(form.Line2),
        txturl(form.txturl),
        textvid(form.textvid),
        vidtitle(form.vidtitle),
        vidresw(form.vidresw),
        vidresh(form.vidresh),
        SB2(form.SB2),
        Picture1(form.Picture1),
        Picture3(form.Picture3),
        Image1b(form.Image1b),
        pbox(form.pbox),
        pb(form.pb),
        File1(form.File1),
        Dir1(form.Dir1),
        cd1(form.cd1),
        cd2(form.cd2),
        cmd1(form.cmd1),
        Timer1(form.Timer1),
        Text1(form.Text1),
        Command7(form.Command7),
        Label1(form.Label1),
        Label2(form.Label2),
        Label3(form.Label3),
        Label6(form.Label6),
        Image1a(form.Image1a),
        log(form.log),
        Command2(form.Command2),
        Command3(form.Command3),
        Command4(form.Command4),
        Combo1(form.Combo1),
        Combo2(form.Combo2),
        chkComputer(form.chkComputer),
        chkMobile(form.chkMobile),
        Command1(form.Command1),
        cmdCancel(form.cmdCancel),
        pb1(form.pb1),
        Command8(form.Command8) {}

  decltype(Form1::Image6)& Image6;
  decltype(Form1::Image7)& Image7;
  decltype(Form1::imdashoff)& imdashoff;
  decltype(Form1::imdashon)& imdashon;
  decltype(Form1::imxoff)& imxoff;
  decltype(Form1::imxon)& imxon;
  decltype(Form1::Image2)& Image2;
  decltype(Form1::time1)& time1;
  decltype(Form1::Command6)& Command6;
  decltype(Form1::Command9)& Command9;
  decltype(Form1::stop)& stop;
  decltype(Form1::Command5)& Command5;
  decltype(Form1::pb2)& pb2;
  decltype(Form1::Label7)& Label7;
  decltype(Form1::Label8)& Label8;
  decltype(Form1::Label4)& Label4;
  decltype(Form1::Label9)& Label9;
  decltype(Form1::Label11)& Label11;
  decltype(Form1::textresh)& textresh;
  decltype(Form1::Label10)& Label10;
  decltype(Form1::textresw)& textresw;
  decltype(Form1::handresbt)& handresbt;
  decltype(Form1::wslide)& wslide;
  decltype(Form1::hslide)& hslide;
  decltype(Form1::Picture2)& Picture2;
  decltype(Form1::tslide)& tslide;
  decltype(Form1::Label5)& Label5;
  decltype(Form1::Check1)& Check1;
  decltype(Form1::Label12)& Label12;
  decltype(Form1::Check2)& Check2;
  decltype(Form1::Label13)& Label13;
  decltype(Form1::Shape)& Shape;
  decltype(Form1::Line2)& Line2;
  decltype(Form1::txturl)& txturl;
  decltype(Form1::textvid)& textvid;
  decltype(Form1::vidtitle)& vidtitle;
  decltype(Form1::vidresw)& vidresw;
  decltype(Form1::vidresh)& vidresh;
  decltype(Form1::SB2)& SB2;
  decltype(Form1::Picture1)& Picture1;
  decltype(Form1::Picture3)& Picture3;
  decltype(Form1::Image1b)& Image1b;
  decltype(Form1::pbox)& pbox;
  decltype(Form1::pb)& pb;
  decltype(Form1::File1)& File1;
  decltype(Form1::Dir1)& Dir1;
  decltype(Form1::cd1)& cd1;
  decltype(Form1::cd2)& cd2;
  decltype(Form1::cmd1)& cmd1;
  decltype(Form1::Timer1)& Timer1;
  decltype(Form1::Text1)& Text1;
  decltype(Form1::Command7)& Command7;
  decltype(Form1::Label1)& Label1;
  decltype(Form1::Label2)& Label2;
  decltype(Form1::Label3)& Label3;
  decltype(Form1::Label6)& Label6;
  decltype(Form1::Image1a)& Image1a;
  decltype(Form1::log)& log;
  decltype(Form1::Command2)& Command2;
  decltype(Form1::Command3)& Command3;
  decltype(Form1::Command4)& Command4;
  decltype(Form1::Combo1)& Combo1;
  decltype(Form1::Combo2)& Combo2;
  decltype(Form1::chkComputer)& chkComputer;
  decltype(Form1::chkMobile)& chkMobile;
  decltype(Form1::Command1)& Command1;
  decltype(Form1::cmdCancel)& cmdCancel;
  decltype(Form1::pb1)& pb1;
  decltype(Form1::Command8)& Command8;
};

}  // namespace kx
