// Checkpoints of a database in write-ahead-log mode made apart from its writers: a thread of
// its own, with a connection of its own, copies the log into the database file at a fixed
// interval, so that no writer's commit waits for that copy and its flushes (SQLite would
// otherwise do it inside whichever commit fills the log). A passive checkpoint takes no lock
// that a writer waits for; the next commit after a complete one starts the log over.
//
// The writers turn their own automatic checkpoints off while this runs
// ("PRAGMA wal_autocheckpoint=0").
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace db {

class PuntosDeControl {
 public:
  static constexpr int kIntervaloMs = 500;
  using Aviso = std::function<void(const QString&)>;

  // Null when the file cannot be opened a second time (aviso is told why): then commits
  // checkpoint as usual. aviso is called from the checkpoint thread when a checkpoint fails.
  static std::unique_ptr<PuntosDeControl> abrir(const QString& ruta, Aviso aviso);
  ~PuntosDeControl();  // stops the thread, then closes its connection

  PuntosDeControl(const PuntosDeControl&) = delete;
  PuntosDeControl& operator=(const PuntosDeControl&) = delete;

 private:
  struct Impl;
  explicit PuntosDeControl(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
