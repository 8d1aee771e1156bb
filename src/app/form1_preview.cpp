#include "app/form1.h"

namespace kx {

void Form1::save_frame(std::int32_t) { }
void Form1::load_frame() { }
void Form1::tslide_Click() { }
void Form1::scaleimage() { }
void Form1::scaleimagetch() { }
void Form1::scaleimagew() { }
void Form1::scaleimageh() { }

}  // namespace kx
