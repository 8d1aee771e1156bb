#include "app/form1.h"

namespace kx {

void Form1::wslide_Click() { }
void Form1::hslide_Click() { }
void Form1::scaleframew(std::int32_t) { }
void Form1::scaleframeh(std::int32_t) { }
void Form1::textreswcalc(std::int32_t) { }
void Form1::textreshcalc(std::int32_t) { }
void Form1::handresbt_Click() { }
void Form1::scaleframewm(std::int32_t) { }
void Form1::scaleframehm(std::int32_t) { }

}  // namespace kx
