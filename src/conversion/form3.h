#pragma once

namespace kx {

// The conversion host: owns the conversion runner.
class Form3 {
 public:
  Form3() = default;
};

}  // namespace kx
