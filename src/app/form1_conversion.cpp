#include "app/form1.h"

namespace kx {

void Form1::Command9_Click() { }
void Form1::stop_Click() { }

}  // namespace kx
