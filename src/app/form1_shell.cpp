#include "app/form1.h"

namespace kx {

void Form1::Command5_Click() { }
void Form1::Image2_Click() { }
void Form1::log_Click() { }
void Form1::Command1_Click() { }

}  // namespace kx
