#include "shell/single_instance.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <iostream>

namespace sumlet {

namespace {

// How long a start waits for a copy that holds the lock but does not listen yet: it took
// the lock a moment ago and is still on its way to listen().
constexpr int kStartingCopyWaitMs = 2000;
constexpr int kStartingCopyStepMs = 50;

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(InstanceDirectory(), parent) {}

SingleInstance::SingleInstance(const std::string& directory, QObject* parent)
    : QObject(parent), server_(directory) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::SendShowRequest() {
  return SendInstanceRequest(Directory(), kShowRequest);
}

bool SingleInstance::Listen() {
  in_use_ = false;
  error_.clear();
  try {
    if (!server_.Listen()) {
      in_use_ = true;
      error_ = tr("%1: 別のコピーがロックを持っています")
                   .arg(QString::fromLocal8Bit(InstanceLockPath(Directory())));
      return false;
    }
  } catch (const InstanceError& error) {
    error_ = QString::fromLocal8Bit(error.what());
    return false;
  }
  if (!notifier_) {
    notifier_ = new QSocketNotifier(server_.EventFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::Serve);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &SingleInstance::Serve);
  }
  return true;
}

void SingleInstance::Serve() {
  const std::vector<InstanceRequest> requests = server_.Handle();
  if (const auto next = server_.NextDeadline()) {
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*next - InstanceServer::Clock::now());
    timer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
  } else {
    timer_->stop();
  }
  for (const InstanceRequest request : requests) {
    if (request == InstanceRequest::kShow) {
      emit ShowRequested();
    } else {
      emit ToggleRequested();
    }
  }
}

bool SingleInstance::StartOrHandOver() {
  if (SendShowRequest()) return false;
  if (Listen()) return true;
  if (InUse()) {
    // The copy holding the lock is starting at this very moment.
    for (int waited = 0; waited < kStartingCopyWaitMs; waited += kStartingCopyStepMs) {
      if (SendShowRequest()) return false;
      QThread::msleep(kStartingCopyStepMs);
    }
    error_ = tr("%1: 別のコピーがロックを持っていますが、%2 で応答しません")
                 .arg(QString::fromLocal8Bit(InstanceLockPath(Directory())),
                      QString::fromLocal8Bit(InstanceSocketPath(Directory())));
  }
  ReportStartError(error_);
  return false;
}

void SingleInstance::ReportStartError(const QString& reason) const {
  const QString text = tr("SUMLET を起動できません: %1").arg(reason);
  std::cerr << "sumlet: " << reason.toLocal8Bit().constData() << '\n';
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::critical(nullptr, QStringLiteral("Sumlet"), text);
  }
}

}  // namespace sumlet
