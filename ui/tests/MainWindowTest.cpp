/*
 * Drives the real window through its modal dialogs and checks what reaches the screen and the
 * disk. A click does not return until its dialogs are closed, so the answers are queued through
 * Answering before the click is made. The steps copy what a dialog shows into DialogSeen or
 * BoxSeen, and the tests compare those copies after the click has returned. PaintLog records the
 * status line's paints and the box's appearance in one list, which gives their order. The tests
 * share one working folder, but init builds a new window for each.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ErrorBoxText.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "SetUpApplication.h"

namespace {

// The constructor sets the same text, so painting it means that the run has not changed the status
// yet.
const QString kEightSpaces(8, QLatin1Char(' '));
// Marks the box's place among the painted texts; it must differ from any status text.
const QString kBoxShown = QStringLiteral("<box shown>");

// A 24-byte Yay0 block that decodes to "ABABABAB".
QByteArray ExampleBlock() {
  return QByteArray::fromHex("59617930 00000008 00000014 00000016 C0000000 4001 4142");
}

// The block replaces as many bytes as it has itself, so the image keeps its size while offset + 24
// stays within it: 0x20 + 24 is 56 of 64.
QByteArray Rom(int size, std::initializer_list<int> blockOffsets) {
  QByteArray rom(size, '\0');
  for (int offset : blockOffsets) rom.replace(offset, ExampleBlock().size(), ExampleBlock());
  return rom;
}

// An empty result means that the write failed. The file is closed on return, so the bytes are on
// disk before the window reads them.
QString WriteRom(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("game.z64"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// A file that can't be opened reads as empty, which fails a comparison with the expected text.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The caption expected on both boxes, taken at run time so that it follows the test program's own
// name.
QString ExecutableFileName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The default file mode is one the tests do not expect, so a dialog that was never inspected fails
// the comparison.
struct DialogSeen {
  QString title;
  QStringList filtersShown;
  QStringList patternsListed;  // the patterns the dialog lists files by
  QString preFilled;
  QFileDialog::FileMode fileMode = QFileDialog::Directory;
};

// As above, the defaults for the icon and the flag fail the checks if the step never ran.
struct BoxSeen {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::Question;
  QMessageBox::StandardButtons buttons;
  bool okIsDefaultAndEscape = false;
};

// The object name belongs to Qt's own file dialog. The lookup depends on OpenDialog turning the
// native dialog off.
QLineEdit* FileNameBox(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void Inspect(QWidget* modal, DialogSeen* seen) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  // A failed QVERIFY returns from this function alone, so the steps that call it test their cast
  // of the dialog again.
  QVERIFY(dialog != nullptr);
  QVERIFY(FileNameBox(dialog) != nullptr);
  seen->title = dialog->windowTitle();
  seen->fileMode = dialog->fileMode();
  const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(types != nullptr);
  for (int i = 0; i < types->count(); ++i) seen->filtersShown << types->itemText(i);
  const auto* files = dialog->findChild<QFileSystemModel*>();
  QVERIFY(files != nullptr);
  seen->patternsListed = files->nameFilters();
  const QString name = FileNameBox(dialog)->text();
  // The box may hold a bare name, so it is joined to the dialog's folder to allow a comparison of
  // full paths; filePath leaves an absolute name as it is.
  seen->preFilled = name.isEmpty() ? QString() : QDir(dialog->directory()).filePath(name);
}

// Types the path into the dialog's file-name box and presses Enter.
ModalDriver::Step ChooseFile(const QString& path, DialogSeen* seen) {
  // The step keeps its own copy of the path but just a pointer to the record, which must therefore
  // outlive the click.
  return [path, seen](QWidget* modal) {
    Inspect(modal, seen);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    QLineEdit* box = FileNameBox(dialog);
    // As on a desktop, the dialog is the active window and its file-name box has the focus.
    QApplication::setActiveWindow(dialog);
    box->setFocus();
    // A path offered from an earlier choice would otherwise run together with the typed one.
    box->clear();
    QTest::keyClicks(box, path);
    // Typing can open the completion list; it is closed so that Return accepts the dialog and not
    // an entry of the list.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QTest::keyClick(box, Qt::Key_Return);
  };
}

ModalDriver::Step Cancel(DialogSeen* seen) {
  return [seen](QWidget* modal) {
    Inspect(modal, seen);
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) dialog->reject();
  };
}

// Reads what the message box shows and, once `settled` holds, presses its OK button.
ModalDriver::Step ReadAndClose(BoxSeen* seen, std::function<bool()> settled = {}) {
  return [seen, settled](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    // The wait handles events, which lets the window behind the box paint. Its result is kept and
    // checked after OK is pressed: returning early would leave the box open and the click stuck in
    // exec().
    const bool settledInTime = !settled || QTest::qWaitFor(settled, 3000);
    seen->text = box->text();
    seen->title = box->windowTitle();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen->okIsDefaultAndEscape =
        ok != nullptr && box->defaultButton() == ok && box->escapeButton() == ok;
    if (ok != nullptr) QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(settledInTime);
  };
}

// Does `action` while answering the modal dialogs it brings up with `steps`, one each, in order;
// returns the classes of the dialogs that came up.
QStringList Answering(const std::vector<ModalDriver::Step>& steps,
                      const std::function<void()>& action) {
  // The driver must have its steps before the action starts, because the action blocks as soon as
  // the first dialog opens.
  ModalDriver driver;
  for (const ModalDriver::Step& step : steps) driver.Then(step);
  action();
  return driver.Seen();
}

// The status line's text at every paint, and the moment a message box comes up.
class PaintLog : public QObject {
 public:
  // A filter on the application sees the label's events as well as those of a box that does not
  // exist yet.
  explicit PaintLog(QLabel* label) : label_(label) { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  QStringList entries;

  // Without a box, indexOf gives -1 and mid(0, -1) returns the whole list.
  QStringList BeforeBox() const { return entries.mid(0, entries.indexOf(kBoxShown)); }
  QString LastPainted() const {
    QStringList painted = entries;
    painted.removeAll(kBoxShown);
    return painted.isEmpty() ? QString() : painted.last();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // The filter runs before the label handles its paint event, so this is the text about to be
    // drawn.
    if (object == label_ && event->type() == QEvent::Paint) entries << label_->text();
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(object)) entries << kBoxShown;
    return false;
  }

 private:
  QLabel* label_;
};

}  // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot ending in
// _data supplies the rows for its namesake, and init and cleanup run around each row.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void windowIsAsDesigned();
  void keysOnTheButtonClickIt_data();
  void keysOnTheButtonClickIt();
  void extractsBesideTheRomAndSaysDone_data();
  void extractsBesideTheRomAndSaysDone();
  void missingFileIsReportedAndTheWindowStaysReady();
  void errorBoxText_data();
  void errorBoxText();

 private:
  QPushButton* ExtractButton() const { return window_->findChild<QPushButton*>("extractButton"); }
  QLabel* StatusLabel() const { return window_->findChild<QLabel*>("statusLabel"); }
  std::function<void()> Click() {
    return [this] { QTest::mouseClick(ExtractButton(), Qt::LeftButton); };
  }

  QTemporaryDir workingDir_;
  QString startDir_;
  std::unique_ptr<pimbrook::MainWindow> window_;
};

// Output must land beside the ROM; an empty working folder shows any that lands elsewhere.
void MainWindowTest::initTestCase() {
  // The test program has its own main function, so the icon set up by the application's main must
  // be set here.
  pimbrook::SetUpApplication();
  startDir_ = QDir::currentPath();
  QVERIFY(workingDir_.isValid());
  QVERIFY(QDir::setCurrent(workingDir_.path()));
}

void MainWindowTest::cleanupTestCase() {
  // Leaves the temporary folder before its destructor removes it, as some systems refuse to delete
  // the current folder.
  QDir::setCurrent(startDir_);
}

void MainWindowTest::init() {
  // A new window also has a new OpenDialog with no remembered path, which is why the first dialog
  // of a test starts empty.
  window_ = std::make_unique<pimbrook::MainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QVERIFY(ExtractButton() != nullptr && StatusLabel() != nullptr);
}

void MainWindowTest::cleanup() {
  window_.reset();
  QDir working(workingDir_.path());
  const QStringList strays = working.entryList(QDir::Files);
  // Strays are deleted before the check, so that one failing test does not make the next ones fail
  // too.
  for (const QString& name : strays) working.remove(name);
  QVERIFY2(strays.isEmpty(), "output files landed in the working folder");
}

void MainWindowTest::windowIsAsDesigned() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("Pimbrook by Tolvane (still buggy...)"));
  QCOMPARE(window_->pos(), QPoint(265, 317));
  // The window sets no icon itself; windowIcon() falls back to the application's.
  QVERIFY(!window_->windowIcon().isNull());
  QCOMPARE(ExtractButton()->text(), QStringLiteral("Open ROM and extract all Yay0 data"));
  QCOMPARE(ExtractButton()->geometry(), QRect(48, 40, 209, 25));
  QVERIFY2(ExtractButton()->sizeHint().width() <= ExtractButton()->width(),
           "the caption does not fit");
  QCOMPARE(window_->focusWidget(), ExtractButton());
  QCOMPARE(StatusLabel()->text(), kEightSpaces);
  QCOMPARE(StatusLabel()->pos(), QPoint(56, 80));
  QVERIFY(StatusLabel()->width() > 0);
  QVERIFY(StatusLabel()->autoFillBackground());

  // Enlarging the window shows that the controls keep their designed places and are not moved by a
  // layout.
  window_->resize(window_->width() * 2, window_->height() * 3);
  QCOMPARE(ExtractButton()->geometry(), QRect(48, 40, 209, 25));
  QCOMPARE(StatusLabel()->pos(), QPoint(56, 80));
}

void MainWindowTest::keysOnTheButtonClickIt_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("Enter") << int(Qt::Key_Enter);
  QTest::newRow("Space") << int(Qt::Key_Space);
}

void MainWindowTest::keysOnTheButtonClickIt() {
  QFETCH(int, key);
  // The key goes to whatever has the focus, so the test also relies on the constructor giving it
  // to the button.
  QWidget* focused = window_->focusWidget();
  QVERIFY(focused != nullptr);
  DialogSeen dialog;
  const QStringList seen =
      Answering({Cancel(&dialog)}, [&] { QTest::keyClick(focused, Qt::Key(key)); });
  QCOMPARE(seen, QStringList{"QFileDialog"});
}

void MainWindowTest::extractsBesideTheRomAndSaysDone_data() {
  QTest::addColumn<QByteArray>("rom");
  QTest::addColumn<QStringList>("paintedDuringRun");
  QTest::addColumn<QString>("finalStatus");
  QTest::addColumn<QStringList>("blockFiles");

  // The one paint comes from OnScanFinished, which repaints the line without setting a text.
  QTest::newRow("no block") << Rom(64, {}) << QStringList{kEightSpaces} << kEightSpaces
                            << QStringList{};
  // With a single block "Extracting..." is set but first drawn behind the "Done!" box.
  const QString at20 = QStringLiteral("20 from 64 bytes checked");
  // The signature at 16 ends at byte 20. Its event paints the spaces and sets the count; the end
  // of the scan and the start of the block then each paint that count.
  QTest::newRow("one block") << Rom(64, {0x10}) << QStringList{kEightSpaces, at20, at20}
                             << QStringLiteral("Extracting...") << QStringList{"00000010"};
  const QString at4 = QStringLiteral("4 from 64 bytes checked");
  const QString at36 = QStringLiteral("36 from 64 bytes checked");
  // The second signature paints the first count, 4, and sets 36, which is painted twice as above.
  // The second block's start paints "Extracting..."; setting the same text again changes nothing.
  QTest::newRow("two blocks") << Rom(64, {0x00, 0x20})
                              << QStringList{kEightSpaces, at4, at36, at36, "Extracting..."}
                              << QStringLiteral("Extracting...")
                              << QStringList{"00000000", "00000020"};
}

void MainWindowTest::extractsBesideTheRomAndSaysDone() {
  QFETCH(QByteArray, rom);
  QFETCH(QStringList, paintedDuringRun);
  QFETCH(QString, finalStatus);
  QFETCH(QStringList, blockFiles);
  QTemporaryDir romDir;
  const QString romPath = WriteRom(romDir, rom);
  QVERIFY(!romPath.isEmpty());

  // Logging starts after init has waited for the window to be exposed, which keeps its first
  // paints out of the expected list.
  PaintLog paints(StatusLabel());
  DialogSeen dialog;
  BoxSeen done;
  // The box stays up until the status line on screen shows the final text.
  const QStringList seen =
      Answering({ChooseFile(romPath, &dialog),
                 ReadAndClose(&done, [&] { return paints.LastPainted() == finalStatus; })},
                Click());

  QCOMPARE(seen, (QStringList{"QFileDialog", "QMessageBox"}));
  QCOMPARE(dialog.title, QStringLiteral("Load ROM"));
  // The bracketed "*.*" belongs to the description; the real pattern "(*)" after it is hidden.
  QCOMPARE(dialog.filtersShown, QStringList{"N64 rom (*.*)"});
  // "*.*" must also list names without a dot, such as the extracted files.
  for (const char* name : {"game.z64", "00000010"}) {
    QVERIFY2(QDir::match(dialog.patternsListed, QString::fromLatin1(name)), name);
  }
  QCOMPARE(dialog.fileMode, QFileDialog::AnyFile);
  QCOMPARE(dialog.preFilled, QString());

  // The update requested by RunBox is painted once the box is running, so it falls after the
  // marker and is not counted here.
  QCOMPARE(paints.BeforeBox(), paintedDuringRun);
  QCOMPARE(StatusLabel()->text(), finalStatus);
  QCOMPARE(StatusLabel()->pos(), QPoint(56, 80));
  // The label was sized for eight spaces at first, so it must have grown with its text.
  QVERIFY(StatusLabel()->width() >=
          QFontMetrics(StatusLabel()->font()).horizontalAdvance(finalStatus));

  QCOMPARE(done.text, QStringLiteral("Done!"));
  QCOMPARE(done.title, ExecutableFileName());
  QCOMPARE(done.icon, QMessageBox::NoIcon);
  QCOMPARE(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(done.okIsDefaultAndEscape);

  // The whole folder listing is compared, so a surplus file fails the test just as a missing one
  // does.
  QStringList expectedFiles = blockFiles;
  expectedFiles << QStringLiteral("game.z64");
  expectedFiles.sort();
  QCOMPARE(QDir(romDir.path()).entryList(QDir::Files, QDir::Name), expectedFiles);
  for (const QString& name : blockFiles) QCOMPARE(ReadFile(romDir.filePath(name)), "ABABABAB");
}

// Then a cancelled click changes nothing, and a third one extracts; each offers the last path.
void MainWindowTest::missingFileIsReportedAndTheWindowStaysReady() {
  QTemporaryDir romDir;
  const QString romPath = WriteRom(romDir, Rom(64, {0x10}));
  const QString missing = romDir.filePath(QStringLiteral("missing.z64"));

  DialogSeen first;
  BoxSeen error;
  QCOMPARE(Answering({ChooseFile(missing, &first), ReadAndClose(&error)}, Click()),
           (QStringList{"QFileDialog", "QMessageBox"}));
  QCOMPARE(error.text, QStringLiteral("File not found."));
  QCOMPARE(error.title, ExecutableFileName());
  QCOMPARE(error.icon, QMessageBox::Critical);
  QCOMPARE(error.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(window_->isVisible() && ExtractButton()->isEnabled());
  // The run failed before any event could set a text.
  QCOMPARE(StatusLabel()->text(), kEightSpaces);

  DialogSeen second;
  QCOMPARE(Answering({Cancel(&second)}, Click()), QStringList{"QFileDialog"});
  // The dialog accepted the typed name, so Choose remembered it although the extraction then
  // failed.
  QCOMPARE(second.preFilled, missing);
  QCOMPARE(StatusLabel()->text(), kEightSpaces);
  QCOMPARE(QDir(romDir.path()).entryList(QDir::Files), QStringList{"game.z64"});

  DialogSeen third;
  BoxSeen done;
  QCOMPARE(Answering({ChooseFile(romPath, &third), ReadAndClose(&done)}, Click()),
           (QStringList{"QFileDialog", "QMessageBox"}));
  // Cancelling returns before lastChosen_ is assigned, so the path from the first click is still
  // offered.
  QCOMPARE(third.preFilled, missing);
  QCOMPARE(done.text, QStringLiteral("Done!"));
  QCOMPARE(ReadFile(romDir.filePath(QStringLiteral("00000010"))), "ABABABAB");
}

void MainWindowTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "File not found"
                          << "File not found.";
  QTest::newRow("digit") << "I/O error 13"
                         << "I/O error 13.";
  // "/" is 0x2F, one above the full stop at 0x2E, and so the lowest character that gains a stop.
  QTest::newRow("just above the stop") << "a/"
                                       << "a/.";
  QTest::newRow("full stop") << "Stopped."
                             << "Stopped.";
  QTest::newRow("below the stop") << "Stopped!"
                                  << "Stopped!";
  QTest::newRow("space") << "Stopped "
                         << "Stopped ";
  QTest::newRow("empty") << ""
                         << "";
  // In UTF-8 this letter ends in byte 0xA4, which as a signed char would be negative and count as
  // below the stop.
  QTest::newRow("non-ASCII") << QStringLiteral("Fehler \u00e4") << QStringLiteral("Fehler \u00e4.");
}

void MainWindowTest::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(QString::fromStdString(pimbrook::ErrorBoxText(message.toStdString())), shown);
}

// Creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
