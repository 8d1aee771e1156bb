// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A name for a descriptor that a child is given: a symbolic link in a private
// folder of this user's, named like the file it stands for (so FFmpeg picks
// its muxer from the extension as before), pointing at /dev/fd/N. FFmpeg,
// opening the name, opens the file of its own descriptor N: the file the tool
// made safely, whatever happens to names in the output folder meanwhile.

#include <optional>
#include <string>

namespace kx::media {

/// The descriptor a conversion's FFmpeg writes its work file through.
inline constexpr int kWorkFileFd = 4;

class DescriptorLink {
 public:
  /// A link named as the file `path` is (its last part) to descriptor `fd`
  /// of the process that opens it. nullopt with errno set when no private
  /// folder could be made.
  static std::optional<DescriptorLink> make(const std::string& path, int fd);
  DescriptorLink(DescriptorLink&& other) noexcept;
  DescriptorLink& operator=(DescriptorLink&&) = delete;
  DescriptorLink(const DescriptorLink&) = delete;
  ~DescriptorLink();

  /// The link's path, to give FFmpeg as its output.
  const std::string& path() const { return path_; }

 private:
  DescriptorLink(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}
  std::string folder_, path_;
};

}  // namespace kx::media
