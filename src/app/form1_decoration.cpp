#include "app/form1.h"

namespace kx {

void Form1::Image6_Click() { }
void Form1::Image6_MouseMove() { }
void Form1::Image7_Click() { }
void Form1::Image7_MouseMove() { }
void Form1::time1_Timer() { }

}  // namespace kx
