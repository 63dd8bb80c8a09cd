#include "TForm1.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <filesystem>

#include "MessageBoxes.h"
#include "TopLevelErrorHandler.h"
#include "ui_Form1.h"

namespace pimbrook {
namespace {

// Fits the label to its one line of text with its left edge fixed; spaces count, as in the
// status line's first text.
void SizeToText(QLabel* label) {
  const QFontMetrics metrics(label->font());
  const QMargins margins = label->contentsMargins();
  label->resize(metrics.horizontalAdvance(label->text()) + margins.left() + margins.right(),
                metrics.height() + margins.top() + margins.bottom());
}

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace

// The form's stored size is its client area; with the frame of the desktop it was designed on
// (4-pixel borders, 19-pixel caption) that gives an outer size of 313 x 138.
TForm1::TForm1(QWidget* parent) : QWidget(parent), form_(std::make_unique<::Ui::TForm1>()) {
  form_->setupUi(this);
  move(265, 317);  // where it was designed
  form_->Label1->setBackgroundRole(QPalette::Window);
  // Form descriptions drop a caption of spaces alone, so the status line's first text is set here.
  form_->Label1->setText(QString(8, QLatin1Char(' ')));
  SizeToText(form_->Label1);
  form_->Button1->setFocus();
  connect(form_->Button1, &QPushButton::clicked, this,
          [this] { RunHandler(this, [this] { Button1Click(); }); });
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() {
  OpenDialog1.Title = QStringLiteral("Load ROM");
  OpenDialog1.Filter = QStringLiteral("N64 rom (*.*)|*.*");
  if (!OpenDialog1.Execute()) return;
  // The output files land beside the chosen ROM.
  const std::filesystem::path romPath = ToPath(OpenDialog1.FileName);
  ExtractAllBlocks(romPath, *this, romPath.parent_path());
}

void TForm1::RepaintStatus() {
  form_->Label1->repaint();
}

void TForm1::SetStatus(const std::string& text) {
  const QString caption = QString::fromStdString(text);
  if (caption == form_->Label1->text()) return;
  form_->Label1->setText(caption);
  SizeToText(form_->Label1);
}

void TForm1::ReportDone() {
  ShowDoneBox(this);
}

}  // namespace pimbrook
