#include <QApplication>

#include "SetUpApplication.h"
#include "TForm1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  pimbrook::SetUpApplication();
  pimbrook::TForm1 form;
  form.show();
  return application.exec();
}
