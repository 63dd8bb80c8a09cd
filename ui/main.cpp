/*
 * Builds the application object before the window, as Qt requires, then runs events.
 */
#include <QApplication>

#include "MainWindow.h"
#include "SetUpApplication.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  pimbrook::SetUpApplication();
  pimbrook::MainWindow window;
  window.show();
  return application.exec();
}
