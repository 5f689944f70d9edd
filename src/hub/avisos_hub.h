// AvisosHub: the notices of a program without a window. Console entries and messages become
// lines on standard error; an input box answers its default; nothing else is shown.
#pragma once

#include "core/puertos.h"

namespace hub {

class AvisosHub : public Avisos {
 public:
  void escribirConsola(const QString& mensaje) override;
  void mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) override;
  void mostrarMensaje(const QString& texto, IconoMensaje icono, const QString& titulo) override;
  QString pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) override;
  void procesarEventos() override {}
};

}  // namespace hub
