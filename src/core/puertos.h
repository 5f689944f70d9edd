// What the domain asks of the outside world. The shell implements these with Qt widgets
// (or log lines when headless); tests replace them with fakes.
#pragma once

#include <QDateTime>
#include <QString>

// Current local date and time.
class Reloj {
 public:
  virtual ~Reloj() = default;
  virtual QDateTime ahora() const = 0;
};

class RelojSistema : public Reloj {
 public:
  QDateTime ahora() const override;
};

// Kinds of message box, as the point-of-sale program's message boxes show them.
enum class IconoMensaje { Ninguno, Informacion, Exclamacion, Error };

// Everything the user sees or answers, plus the console log.
class Avisos {
 public:
  virtual ~Avisos() = default;
  // One console entry (the console of the main window, or a line on standard output).
  virtual void escribirConsola(const QString& mensaje) = 0;
  // A routine entry (the text of requests and replies): shown in the console like any other,
  // kept in the log only when the agent runs verbose.
  virtual void escribirDetalle(const QString& mensaje) { escribirConsola(mensaje); }
  // A notification-area balloon; icono: 0 none, 1 information, 2 warning, 3 error.
  virtual void mostrarGlobo(const QString& mensaje, int icono, const QString& titulo, int tiempoMs) = 0;
  // A modal message box with an OK button; an empty title means the program's default title.
  virtual void mostrarMensaje(const QString& texto, IconoMensaje icono = IconoMensaje::Ninguno,
                              const QString& titulo = QString()) = 0;
  // An input box; returns what the user typed (the default when answered without a window).
  virtual QString pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) = 0;
  // Lets queued window and socket events run once.
  virtual void procesarEventos() = 0;
};
