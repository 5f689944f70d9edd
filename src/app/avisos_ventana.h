// The notices of the windowed agent: the console is the main window's text box, balloons
// go to the tray icon, message boxes and input boxes are Qt dialogs. With a log (Bitacora)
// console entries, balloons and message boxes are kept there too; routine entries only
// when verbose.
#pragma once

#include <QString>

#include "core/puertos.h"

class Bitacora;
class QPlainTextEdit;
class QWidget;
class clsSystray;

class AvisosVentana : public Avisos {
 public:
  // consola, bandeja and padre (the owner of the dialogs, may be null) must outlive this.
  AvisosVentana(QPlainTextEdit& consola, clsSystray& bandeja, QWidget* padre);

  // Appends the entry and a line break and keeps the last entry in view.
  void escribirConsola(const QString& mensaje) override;
  void escribirDetalle(const QString& mensaje) override;
  void mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) override;
  void mostrarMensaje(const QString& texto, IconoMensaje icono, const QString& titulo) override;
  // A cancelled input box answers an empty text.
  QString pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) override;
  void procesarEventos() override;

  // The title of dialogs that are given none.
  static QString tituloPorDefecto();

  // bitacora (not owned; null for none) must outlive this.
  void setBitacora(Bitacora* bitacora, bool detallado) {
    bitacora_ = bitacora;
    detallado_ = detallado;
  }

 private:
  QPlainTextEdit& consola_;
  clsSystray& bandeja_;
  QWidget* padre_;
  Bitacora* bitacora_ = nullptr;
  bool detallado_ = false;
};
