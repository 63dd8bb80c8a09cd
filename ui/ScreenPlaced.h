#pragma once

#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <utility>

#include "ScreenPlacement.h"

namespace pimbrook {

// A dialog that places itself on its screen when shown, rather than over its owner.
template <typename Dialog>
class ScreenPlaced : public Dialog {
 public:
  template <typename... Args>
  explicit ScreenPlaced(double aboveShare, Args&&... args)
      : Dialog(std::forward<Args>(args)...), aboveShare_(aboveShare) {}

 protected:
  // The size is final only once the dialog has handled its own show event.
  void showEvent(QShowEvent* event) override {
    Dialog::showEvent(event);
    const QRect area = this->screen()->availableGeometry();
    const ScreenPoint at = PlaceInArea({area.x(), area.y(), area.width(), area.height()},
                                       this->width(), this->height(), aboveShare_);
    this->move(at.x, at.y);
  }

 private:
  double aboveShare_;
};

}  // namespace pimbrook
