/*
 * Writes dated single-line entries to a log file that rotates by size, and can echo each line to a
 * device. Lines written before the first abrir wait in a bounded in-memory list and are written
 * into whichever file abrir first opens; an empty ruta discards them. An open or write failure is
 * reported once per abrir through avisarFallo, and lines are skipped while the file is closed.
 */
#include "app/bitacora.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <cstdio>
#include <utility>

#include "core/puertos.h"

Bitacora::Bitacora(Reloj& reloj, qint64 tamanoMaximo, int copias)
    : reloj_(reloj), tamanoMaximo_(tamanoMaximo), copias_(copias) {}

QString Bitacora::carpetaEstado() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // The XDG rules ignore a relative path.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/tamsel-sync");
}

QString Bitacora::rutaPorDefecto(const QString& sitio) { return carpetaEstado() + QLatin1Char('/') + sitio + QStringLiteral(".log"); }

QString Bitacora::enUnaLinea(const QString& texto) {
  QString s = texto;
  // CR LF is replaced first, so it yields one "\n" rather than two.
  s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  s.replace(QLatin1Char('\r'), QLatin1String("\\n"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return s;
}

void Bitacora::abrir(const QString& ruta) {
  // Reopening the same open path does nothing; a different path closes the current file and
  // re-arms the one-time failure notice.
  if (ruta == ruta_ && archivo_.isOpen()) return;
  archivo_.close();
  ruta_ = ruta;
  falloAvisado_ = false;
  // An empty path ends the waiting state and drops the queued lines, so later lines reach only the
  // echo.
  if (ruta.isEmpty()) {
    sinAbrirTodavia_ = false;
    pendientes_.clear();
    return;
  }
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  archivo_.setFileName(ruta);
  if (!archivo_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) avisarFallo(QStringLiteral("abrir"));
  // Only the first abrir drains pendientes_; if that open failed, the queued lines are lost
  // because escribirArchivo skips a closed file.
  if (std::exchange(sinAbrirTodavia_, false))
    for (const QByteArray& l : std::exchange(pendientes_, {})) escribirArchivo(l);
}

void Bitacora::avisarFallo(const QString& que) {
  if (falloAvisado_) return;
  falloAvisado_ = true;
  const QString linea = QStringLiteral("No se pudo %1 el archivo de registro %2: %3 (se sigue sin el)\n")
                            .arg(que, ruta_, archivo_.errorString());
  if (eco_) {
    eco_->write(linea.toUtf8());
    if (auto* f = qobject_cast<QFileDevice*>(eco_)) f->flush();
  } else {
    std::fputs(linea.toLocal8Bit().constData(), stderr);
  }
}

void Bitacora::rotar() {
  archivo_.close();
  // With copias_ = 3, name.log.3 is removed, .2 becomes .3, .1 becomes .2, and the current file
  // becomes .1; with copias_ = 0 the current file is deleted. Reopening ruta_ then starts an empty
  // file.
  QFile::remove(ruta_ + QLatin1Char('.') + QString::number(copias_));
  for (int i = copias_ - 1; i >= 1; --i)
    QFile::rename(ruta_ + QLatin1Char('.') + QString::number(i), ruta_ + QLatin1Char('.') + QString::number(i + 1));
  if (copias_ >= 1) QFile::rename(ruta_, ruta_ + QStringLiteral(".1"));
  else QFile::remove(ruta_);
  if (!archivo_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) avisarFallo(QStringLiteral("abrir"));
}

void Bitacora::anotar(const QString& entrada) {
  const QByteArray linea =
      (reloj_.ahora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + enUnaLinea(entrada) + QLatin1Char('\n')).toUtf8();
  if (eco_) {
    eco_->write(linea);
    // Scripts and the journal read the output while the agent runs.
    if (auto* f = qobject_cast<QFileDevice*>(eco_)) f->flush();
  }
  if (sinAbrirTodavia_) {
    pendientes_.append(linea);
    // Past kPendientes (1000) the oldest queued line is dropped, so only the newest 1000 survive.
    if (pendientes_.size() > kPendientes) pendientes_.removeFirst();
    return;
  }
  escribirArchivo(linea);
}

void Bitacora::escribirArchivo(const QByteArray& linea) {
  if (!archivo_.isOpen()) return;
  // A non-empty file is rotated before a line that would cross tamanoMaximo_; an empty file
  // accepts even an oversized line, so one long line does not rotate endlessly.
  if (archivo_.size() > 0 && archivo_.size() + linea.size() > tamanoMaximo_) rotar();
  // The reopen in rotar can fail, and then the line is dropped.
  if (!archivo_.isOpen()) return;
  if (archivo_.write(linea) != linea.size() || !archivo_.flush()) avisarFallo(QStringLiteral("escribir en"));
}
