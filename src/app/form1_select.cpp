#include "app/form1.h"

namespace kx {

void Form1::Command6_Click() { }
void Form1::AddFilter(FileDialogState&, const QString&, const QString&) { }
void Form1::initiate_vsize() { }
void Form1::conApp_ReadProcess(std::string_view) { }
bool Form1::get_format_flv(std::string_view) const { return false; }
bool Form1::goodvideoformat(std::string_view) { return false; }
void Form1::File1_Click() { }
void Form1::getvsize(std::string_view) { }
void Form1::get_duration(std::string_view) { }
void Form1::get_duration_sec(const std::string&) { }

}  // namespace kx
