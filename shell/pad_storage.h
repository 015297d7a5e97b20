#pragma once

// The window's pages and settings file: the page in the pad and the caret on each page,
// storing the pad (at a page switch and at the close, with the ways out when the page cannot
// be written), the text files opened into the pad and saved from it, and reading and writing
// the settings.

#include <QString>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/text_code_page.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/page_store.h"
#include "shell/storage/settings.h"

class QWidget;

namespace sumlet {

class ErrorReport;
class PadView;

// What the pages need of the window around them.
struct StorageHost {
  QWidget* window;  // the dialogs' parent
  PadView& view;
  ErrorReport& errors;
  std::function<void(const QString& text)> notice;  // said once, in the window
  std::function<void()> afterDialog;                // a modal dialog has closed
};

class PadStorage {
 public:
  // `folder` holds the settings file and the page files; without one, nothing can be saved
  // and `problem` says why.
  PadStorage(StorageHost host, std::optional<std::filesystem::path> folder, std::string problem);

  // The settings at the start: the file's, or the defaults (with the reason said) when there
  // is none or it cannot be read. Names the recovery file that the last close wrote, once.
  FormSettings ReadSettings(ScreenSize screen, ScreenSize workArea);
  // Writes the settings at the close, with the recovery file that this close wrote.
  void WriteSettings(const FormSettings& settings);
  // The settings file's path; throws FileError when there is no place for it.
  std::filesystem::path SettingsFile() const;

  // The code page of the pages, the files and the conversions; `name` empty: the locale's.
  // An unknown one is said by `report`, and UTF-8 is used.
  void UseCodePage(const std::string& name, ErrorReport& report);
  const TextCodePage& CodePage() const { return pages_.CodePage(); }

  int CurrentPage() const { return currentPage_; }
  // Reads `page` into the pad; a page that cannot be read starts empty and read-only.
  void Open(int page);
  // Stores the pad and opens `page` with the caret where it was left; false (nothing
  // changed) when the pad cannot be stored.
  bool SwitchTo(int page);
  // Stores the pad as the current page; false when it cannot, with the reason shown.
  bool Store();
  // Stores the pad at the close. When the page cannot be written, someone `attended` is
  // offered to save the text to another file; otherwise it goes to a recovery file beside the
  // settings. False when the text could be put nowhere: the reason has been shown.
  bool StoreAtClose(bool attended);

  // "開く" and "名前を付けて保存": a text file into the page, the page into a text file.
  void OpenFile();
  void SaveFile();

  // Answers a close that cannot write the page (the reason given): the file to save the text
  // to, or none to stay open.
  using UnwritablePageAsker =
      std::function<std::optional<std::filesystem::path>(const std::string& why)>;
  void SetUnwritablePageAsker(UnwritablePageAsker asker) { askUnwritable_ = std::move(asker); }

 private:
  void ShowCurrentPage();
  std::optional<std::filesystem::path> AskWhereToSaveUnwritablePage(const std::string& why);
  std::string RescueBytes(const std::filesystem::path& path) const;
  bool SavePadTo(const std::filesystem::path& path);
  void ShowRecoveryNote(const IniFile& settings);
  void ReportFileError(const std::exception& error);

  StorageHost host_;
  PageStore pages_;
  int currentPage_ = 0;
  // Where the caret was on each page when the page was left; -1: at the end of the text.
  std::array<int, PageStore::kPages> carets_;
  UnwritablePageAsker askUnwritable_;
  // The recovery file that this close wrote, for the next start to name.
  std::optional<std::filesystem::path> recovered_;
};

}  // namespace sumlet
