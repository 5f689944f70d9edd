// Bitacora: the agent's log file. Every entry becomes one line with its date and time (line
// breaks inside an entry are shown as "\n"); the file is rotated by size, keeping a fixed
// number of older files (name.log.1 the newest ... name.log.N the oldest). A headless agent
// also echoes every line to standard output, so the journal of a service holds the same
// lines as the file. A file that cannot be written is reported once on the echo (or standard
// error) and the agent goes on without it.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

class Reloj;

class Bitacora {
 public:
  static constexpr qint64 kTamanoPorDefecto = qint64(10) * 1024 * 1024;
  static constexpr int kCopiasPorDefecto = 5;
  static constexpr int kPendientes = 1000;

  explicit Bitacora(Reloj& reloj, qint64 tamanoMaximo = kTamanoPorDefecto, int copias = kCopiasPorDefecto);

  // Starts writing to ruta (its folder is created); an empty ruta writes no file. Lines
  // written before the first abrir wait in memory (the last kPendientes) and go to the
  // first file opened.
  void abrir(const QString& ruta);
  bool abierta() const { return archivo_.isOpen(); }
  const QString& ruta() const { return ruta_; }
  // Lines are also written to eco (not owned; null for none).
  void setEco(QIODevice* eco) { eco_ = eco; }

  void anotar(const QString& entrada);

  // The default log of a site: $XDG_STATE_HOME/tamsel-sync/<sitio>.log, with
  // ~/.local/state when XDG_STATE_HOME is not set.
  static QString carpetaEstado();
  static QString rutaPorDefecto(const QString& sitio);

  // The entry as one line: CR LF, CR and LF become the two characters "\n".
  static QString enUnaLinea(const QString& texto);

 private:
  void rotar();
  void escribirArchivo(const QByteArray& linea);
  void avisarFallo(const QString& que);

  Reloj& reloj_;
  qint64 tamanoMaximo_;
  int copias_;
  QString ruta_;
  QFile archivo_;
  QIODevice* eco_ = nullptr;
  bool falloAvisado_ = false;
  bool sinAbrirTodavia_ = true;
  QList<QByteArray> pendientes_;
};
