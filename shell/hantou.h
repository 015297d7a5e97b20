#pragma once

#include <cstdint>

class QWidget;

namespace sumlet {

// Alpha values: fully opaque, and the window's look while another application is active.
inline constexpr std::uint32_t kOpaque = 255;
inline constexpr std::uint32_t kBackgroundAlpha = 150;

// Makes a window translucent as a whole. "Layered" is a mark this component keeps on the
// window: only a layered window takes the opacity that Ref applies.
class Hantou {
 public:
  Hantou() { SetAlpha(200); }

  std::uint32_t Alpha() const { return alpha_; }
  // 0 (invisible) to 255 (opaque); larger values are stored as 255.
  void SetAlpha(std::uint32_t alpha) { alpha_ = alpha > kOpaque ? kOpaque : alpha; }

  // Makes the window layered and fully opaque.
  void ChangeMode(QWidget* window) const;
  // Applies Alpha to a layered window; an ordinary one is left as it is.
  void Ref(QWidget* window) const;
  // Makes the window an ordinary, opaque one again.
  void ChangeOrg(QWidget* window) const;

  static bool IsLayered(const QWidget* window);

 private:
  std::uint32_t alpha_ = 200;
};

}  // namespace sumlet
