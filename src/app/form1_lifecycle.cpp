#include "app/form1.h"

namespace kx {

void Form1::Form_Load() { }
void Form1::Form_QueryUnload() { }
void Form1::Form_Unload() { }
void Form1::Form_Terminate() { }

}  // namespace kx
