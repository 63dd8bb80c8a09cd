/*
 * A 10 ms timer polls for the active modal widget and hands each newly seen one to the next queued
 * step.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>

ModalDriver::ModalDriver() {
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start(10);
}

namespace {

void Reject(QWidget* modal) {
  if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
}

}  // namespace

void ModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  // The QPointer clears when its widget is destroyed, so a new dialog reusing that address still
  // counts as new.
  if (modal == last_) {
    if (lastSince_.elapsed() > 5000) Reject(modal);
    return;
  }
  last_ = modal;
  lastSince_.start();
  seen_ << QString::fromLatin1(modal->metaObject()->className());
  if (steps_.empty()) {
    Reject(modal);
    return;
  }
  // Dequeued before it runs, so a step answers one dialog only.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(modal);
}
