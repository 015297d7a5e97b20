#include "shell/pad_storage.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <iostream>

#include "pad/pad_services.h"
#include "shell/pad_view.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/recovery_file.h"
#include "shell/storage/storage_location.h"
#include "shell/ui_texts.h"

namespace sumlet {
namespace {

// "Tool" key: the recovery file that the last close wrote, empty once named.
constexpr char kRecoveredKey[] = "Recovered";

QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// "text file(*.txt)" first, then "all"; a name typed without extension gets ".txt".
std::optional<std::filesystem::path> AskForFile(QWidget* parent, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The patterns stay out of the captions, which read as they always have; "*" is every
  // file here, as "*.*" was.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters({QStringLiteral("text file(*.txt) (*.txt)"), QStringLiteral("all (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (!accepted) return {};
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace

PadStorage::PadStorage(StorageHost host, std::optional<std::filesystem::path> folder,
                       std::string problem)
    : host_(std::move(host)), pages_(std::move(folder), std::move(problem)) {
  carets_.fill(-1);
}

FormSettings PadStorage::ReadSettings(ScreenSize screen, ScreenSize workArea) {
  FormSettings settings = LoadSettings(IniFile({}, ""), screen, workArea);
  if (const auto& folder = pages_.Folder()) {
    RemoveStaleTemporaryFiles(*folder);
    try {
      const IniFile ini(SettingsPath(*folder));
      settings = LoadSettings(ini, screen, workArea);
      ShowRecoveryNote(ini);
    } catch (const FileError& error) {
      // A settings file that cannot be read gives the defaults, as a missing one does.
      host_.notice(WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1",
                                              "設定ファイルを読めません。既定の設定で始めます: %1"))
                       .arg(Q(error.what())));
    }
  } else {
    host_.errors.ShowError(
        ErrorReportText(WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1",
                                                   "設定とページを保存できる場所がありません: %1"))
                            .arg(Q(pages_.Problem().c_str()))
                            .toStdString()));
  }
  return settings;
}

void PadStorage::WriteSettings(const FormSettings& settings) {
  if (!pages_.Folder()) return;
  try {
    IniFile ini(SettingsPath(*pages_.Folder()));
    SaveSettings(ini, settings);
    // The next start names the recovery file, once.
    if (recovered_) {
      ini.SetString("Tool", kRecoveredKey, recovered_->string());
    } else if (ini.GetString("Tool", kRecoveredKey)) {
      ini.SetString("Tool", kRecoveredKey, "");
    }
    ini.Save();
  } catch (const FileError&) {
    // A settings file that cannot be read or written is left as it was.
  }
}

std::filesystem::path PadStorage::SettingsFile() const {
  if (!pages_.Folder()) throw FileError(pages_.Problem());
  return SettingsPath(*pages_.Folder());
}

void PadStorage::ShowRecoveryNote(const IniFile& settings) {
  const auto recovered = settings.GetString("Tool", kRecoveredKey);
  if (!recovered || recovered->empty()) return;
  host_.notice(WindowTr(kRecoveredNotice) + QString::fromStdString(*recovered));
  std::cerr << "sumlet: the page that could not be written at the last close is in " << *recovered
            << "\n";
}

void PadStorage::UseCodePage(const std::string& name, ErrorReport& report) {
  pages_.SetCodePage(TextCodePage::Open(name, &report));
}

void PadStorage::Open(int page) {
  currentPage_ = page;
  pages_.Open(page);
  ShowCurrentPage();
}

void PadStorage::ShowCurrentPage() {
  PadView& view = host_.view;
  PageFile& page = pages_.Current();
  view.SetPadText(page.text);
  if (page.editable && view.PadText() != page.text) {
    // The editor would change the text: written back, the page would change where nobody
    // touched it.
    page.editable = false;
    page.problem =
        WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1", "エディタでは元の内容を保てないページです"))
            .toStdString();
    page.text = view.PadText();
  }
  view.SetReadOnlyPage(!page.editable);
  view.moveCursor(QTextCursor::End);
  if (!page.editable) {
    // Said once, on the bar: nothing needs an answer.
    host_.notice(WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1", "ページ %1: %2 (読み取り専用)"))
                     .arg(currentPage_)
                     .arg(Q(page.problem.c_str())));
  }
}

bool PadStorage::SwitchTo(int page) {
  PadView& view = host_.view;
  if (!Store()) return false;  // the pad keeps its text and its page
  carets_[currentPage_] = view.textCursor().position();
  view.SetPadText("");
  Open(page);
  if (const int caret = carets_[currentPage_]; caret >= 0) {
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(std::min(caret, view.document()->characterCount() - 1));
    view.setTextCursor(cursor);
  }
  return true;
}

bool PadStorage::Store() {
  // A page that cannot be stored keeps its text in the pad, with the reason shown.
  try {
    pages_.Store(host_.view.PadText());
    return true;
  } catch (const FileError& error) {
    ReportFileError(error);
    return false;
  }
}

bool PadStorage::StoreAtClose(bool attended) {
  std::string why;
  std::string whyInEnglish;  // standard error speaks English in every language
  try {
    pages_.StoreAtClose(host_.view.PadText());
    return true;
  } catch (const FileError& error) {
    why = error.what();
    whyInEnglish = error.English();
  }
  if (!pages_.Folder()) {
    // Saving this page elsewhere would still lose the other pages, which live in memory.
    host_.errors.ShowError(ErrorReportText(why));
    return false;
  }
  if (attended) {
    const auto path = askUnwritable_ ? askUnwritable_(why) : AskWhereToSaveUnwritablePage(why);
    return path && SavePadTo(*path);
  }
  try {
    recovered_ = WriteRecoveryFile(*pages_.Folder(), currentPage_,
                                   RescueBytes(PagePath(*pages_.Folder(), currentPage_)));
    std::cerr << "sumlet: " << whyInEnglish << "\nsumlet: the text of the page is in "
              << *recovered_ << "\n";
    return true;
  } catch (const FileError& error) {
    host_.errors.ShowError(ErrorReportText(
        (WindowTr(kNotRecoveredError) + Q(why.c_str()) + QStringLiteral(" / ") + Q(error.what()))
            .toStdString()));
    return false;
  }
}

std::string PadStorage::RescueBytes(const std::filesystem::path& path) const {
  const std::string text = host_.view.PadText();
  try {
    return PageBytes(pages_.Current(), text, pages_.CodePage(), path);
  } catch (const FileError&) {
    // The page's code page cannot hold the text: kept as the pad shows it rather than lost.
    return text;
  }
}

bool PadStorage::SavePadTo(const std::filesystem::path& path) {
  try {
    WriteFileAtomically(path, RescueBytes(path));
    return true;
  } catch (const FileError& error) {
    ReportFileError(error);
    return false;
  }
}

void PadStorage::ReportFileError(const std::exception& error) {
  host_.errors.ShowError(ErrorReportText(error.what()));
}

void PadStorage::OpenFile() {
  if (host_.view.isReadOnly()) {
    host_.errors.ShowError(ErrorReportText(
        WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1", "このページは読み取り専用です"))
            .toStdString()));
    return;
  }
  const auto path = AskForFile(host_.window, QFileDialog::AcceptOpen);
  host_.afterDialog();
  if (!path) return;
  try {
    // The page takes the file as it is: unchanged, it is written as the file's own bytes.
    pages_.Current() = LoadPage(*path, pages_.CodePage());
    ShowCurrentPage();
  } catch (const FileError& error) {
    ReportFileError(error);
  }
}

void PadStorage::SaveFile() {
  const auto path = AskForFile(host_.window, QFileDialog::AcceptSave);
  host_.afterDialog();
  if (path) SavePadTo(*path);
}

std::optional<std::filesystem::path> PadStorage::AskWhereToSaveUnwritablePage(
    const std::string& why) {
  QMessageBox box(
      QMessageBox::Warning, QStringLiteral("Sumlet"),
      QString::fromUtf8(why) + QStringLiteral("\n\n") + WindowTr(kUnwritablePageQuestion),
      QMessageBox::NoButton, host_.window);
  QPushButton* save = box.addButton(WindowTr(kSaveElsewhereButton), QMessageBox::AcceptRole);
  box.setDefaultButton(save);
  box.setEscapeButton(box.addButton(WindowTr(kStayButton), QMessageBox::RejectRole));
  box.exec();
  if (box.clickedButton() != save) return std::nullopt;
  return AskForFile(host_.window, QFileDialog::AcceptSave);
}

}  // namespace sumlet
