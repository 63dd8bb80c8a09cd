#include "MainWindow.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <filesystem>

#include "MessageBoxes.h"
#include "TopLevelErrorHandler.h"
#include "ui_MainWindow.h"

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

// The window's stored size is its client area; with the frame of the desktop it was designed on
// (4-pixel borders, 19-pixel caption) that gives an outer size of 313 x 138.
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::MainWindow>()) {
  ui_->setupUi(this);
  move(265, 317);  // where it was designed
  ui_->statusLabel->setBackgroundRole(QPalette::Window);
  // Form descriptions drop a caption of spaces alone, so the status line's first text is set here.
  ui_->statusLabel->setText(QString(8, QLatin1Char(' ')));
  SizeToText(ui_->statusLabel);
  ui_->extractButton->setFocus();
  connect(ui_->extractButton, &QPushButton::clicked, this,
          [this] { RunHandler(this, [this] { ExtractClicked(); }); });
}

MainWindow::~MainWindow() = default;

void MainWindow::ExtractClicked() {
  // Shown as "N64 rom (*.*)"; the pattern is "*" so that names without a dot are listed too.
  const std::optional<QString> chosen =
      openDialog_.Choose(QStringLiteral("Load ROM"), QStringLiteral("N64 rom (*.*) (*)"));
  if (!chosen) return;
  // The output files land beside the chosen ROM.
  const std::filesystem::path romPath = ToPath(*chosen);
  // Synchronous, so that until the "Done!" box the window takes no input and paints nothing but
  // its status line.
  ExtractShowingStatus(romPath, *this, romPath.parent_path());
  ShowDoneBox(this);
}

void MainWindow::RepaintStatus() {
  ui_->statusLabel->repaint();
}

void MainWindow::SetStatus(const std::string& text) {
  const QString caption = QString::fromStdString(text);
  if (caption == ui_->statusLabel->text()) return;
  ui_->statusLabel->setText(caption);
  SizeToText(ui_->statusLabel);
}

}  // namespace pimbrook
