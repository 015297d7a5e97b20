#include "shell/single_instance.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace sumlet {

namespace {

using Clock = std::chrono::steady_clock;

// How often a start asks again a copy that holds the lock but does not listen yet: it took
// the lock a moment ago and is still on its way to listen().
constexpr std::chrono::milliseconds kStartingCopyStep{50};

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(InstanceDirectory(), parent) {}

SingleInstance::SingleInstance(const std::string& directory, QObject* parent)
    : QObject(parent), server_(directory) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::SendShowRequest() {
  return SendInstanceRequest(Directory(), kShowRequest);
}

bool SingleInstance::Listen() {
  inUse_ = false;
  error_.clear();
  try {
    if (!server_.Listen()) {
      inUse_ = true;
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
  // One deadline for every try: against a copy that is stopped with a full backlog, each
  // try waits until it instead of for a time of its own.
  const Clock::time_point deadline = Clock::now() + kInstanceRequestTimeout;
  if (SendInstanceRequest(Directory(), kShowRequest, deadline) == InstanceReply::kTaken) {
    return false;
  }
  if (Listen()) return true;
  if (InUse()) {
    // The copy holding the lock may be starting at this very moment.
    while (Clock::now() < deadline) {
      if (SendInstanceRequest(Directory(), kShowRequest, deadline) == InstanceReply::kTaken) {
        return false;
      }
      std::this_thread::sleep_for(
          std::min<Clock::duration>(kStartingCopyStep, deadline - Clock::now()));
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
