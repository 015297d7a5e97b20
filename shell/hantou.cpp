/*
 * Keeps the layered mark as a dynamic property on the window itself, so a window that was never
 * marked reads as not layered.
 */
#include "shell/hantou.h"

#include <QVariant>
#include <QWidget>

namespace sumlet {
namespace {
constexpr const char* kLayered = "sumletLayered";
}

bool Hantou::IsLayered(const QWidget* window) {
  return window->property(kLayered).toBool();
}

void Hantou::ChangeMode(QWidget* window) const {
  window->setProperty(kLayered, true);
  window->setWindowOpacity(1.0);
}

void Hantou::Ref(QWidget* window) const {
  if (!IsLayered(window)) return;
  // The default alpha of 200 gives an opacity of about 0.78.
  window->setWindowOpacity(static_cast<double>(alpha_ & 0xFF) / 255.0);
}

void Hantou::ChangeOrg(QWidget* window) const {
  window->setProperty(kLayered, false);
  window->setWindowOpacity(1.0);
}

}  // namespace sumlet
