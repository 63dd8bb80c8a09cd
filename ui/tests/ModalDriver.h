#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Answers the modal dialogs that come up while it lives, one step per dialog, in order, as a user
// would. A dialog that no step expects, or that a failed step left open, is rejected, so a test
// fails rather than hangs.
class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget* modal)>;

  ModalDriver();
  void Then(Step step) { steps_.push_back(std::move(step)); }
  // The class of each modal dialog seen, in order.
  const QStringList& Seen() const { return seen_; }

 private:
  void Poll();

  std::deque<Step> steps_;
  QStringList seen_;
  QPointer<QWidget> last_;
  QElapsedTimer lastSince_;
  QTimer timer_;
};
