/*
 * Checkpoints a WAL database every kIntervaloMs, on its own connection and thread, until the
 * object is destroyed. abrir opens the connection and reports any failure through aviso. The
 * constructor then starts the thread. The destructor sets parar under the mutex, wakes the thread
 * and joins it.
 */
#include "db/puntos_control.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/sqlite_propio.h"

namespace db {

struct PuntosDeControl::Impl {
  BaseSqlite db;
  QString ruta;
  Aviso aviso;
  std::mutex m;
  std::condition_variable cv;
  bool parar = false;
  std::thread hilo;

  void bucle() {
    std::unique_lock<std::mutex> l(m);
    // wait_for returns true once parar is set, ending the loop; a timeout returns false and a
    // passive checkpoint follows.
    while (!cv.wait_for(l, std::chrono::milliseconds(kIntervaloMs), [this] { return parar; })) {
      // The lock is released during the checkpoint so the destructor can set parar without waiting
      // on it.
      l.unlock();
      const int rc =
          sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      // BUSY: another checkpoint is running (a closing connection's); the next round retries.
      if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
        aviso(QStringLiteral("checkpoint of %1 failed: %2")
                  .arg(ruta, QString::fromUtf8(sqlite3_errmsg(db.get()))));
      l.lock();
    }
  }
};

std::unique_ptr<PuntosDeControl> PuntosDeControl::abrir(const QString& ruta, Aviso aviso) {
  auto impl = std::make_unique<Impl>();
  int rc = SQLITE_OK;
  // NOMUTEX, since only the checkpoint thread uses this connection.
  impl->db = abrirSqlite(ruta.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &rc);
  if (rc != SQLITE_OK) {
    aviso(QStringLiteral("cannot open %1 to checkpoint it apart: %2")
              .arg(ruta, impl->db ? QString::fromUtf8(sqlite3_errmsg(impl->db.get()))
                                  : QStringLiteral("out of memory")));
    return nullptr;
  }
  sqlite3_busy_timeout(impl->db.get(), 1000);
  impl->ruta = ruta;
  impl->aviso = std::move(aviso);
  return std::unique_ptr<PuntosDeControl>(new PuntosDeControl(std::move(impl)));
}

PuntosDeControl::PuntosDeControl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  Impl* i = impl_.get();
  i->hilo = std::thread([i] { i->bucle(); });
}

PuntosDeControl::~PuntosDeControl() {
  {
    std::lock_guard<std::mutex> l(impl_->m);
    impl_->parar = true;
  }
  impl_->cv.notify_all();
  impl_->hilo.join();
}

}  // namespace db
