// The notices of a headless run: every console entry becomes one line on standard output the
// moment it is written (line breaks inside an entry are shown as "\n"), balloons go through
// the tray stand-in (which prints them as lines too), message boxes are printed on standard
// error without waiting, and input boxes answer their default. With a log (Bitacora) the
// lines go through it instead: dated, kept in the log file and echoed to standard output;
// routine entries and the tray stand-in's lines only when verbose.
#pragma once

#include <QIODevice>

#include "core/puertos.h"

class Bitacora;
class clsSystray;

class AvisosConsola : public Avisos {
 public:
  // salida and errores stay owned by the caller.
  AvisosConsola(QIODevice& salida, QIODevice& errores);

  // Balloons are shown through bandeja when set, else printed directly.
  void setBandeja(clsSystray* bandeja) { bandeja_ = bandeja; }
  // bitacora (not owned; null for plain lines) must outlive this.
  void setBitacora(Bitacora* bitacora, bool detallado) {
    bitacora_ = bitacora;
    detallado_ = detallado;
  }

  void escribirConsola(const QString& mensaje) override;
  void escribirDetalle(const QString& mensaje) override;
  void mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) override;
  void mostrarMensaje(const QString& texto, IconoMensaje icono, const QString& titulo) override;
  QString pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) override;
  void procesarEventos() override;

  // Writes one line to standard output (used for the tray stand-in's lines): a routine line
  // when a log is set.
  void escribirLinea(const QString& linea);

  // The entry as one line: CR LF, CR and LF become the two characters "\n".
  static QString enUnaLinea(const QString& texto);

 private:
  static void escribir(QIODevice& destino, const QString& linea);

  QIODevice& salida_;
  QIODevice& errores_;
  void salidaNormal(const QString& linea);

  clsSystray* bandeja_ = nullptr;
  Bitacora* bitacora_ = nullptr;
  bool detallado_ = true;
};
