// Fakes of the ports for tests: a clock that stands still until moved, and notices that
// record what they were asked to show and answer input boxes from a queue.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <deque>
#include <vector>

#include "core/puertos.h"

class RelojFijo : public Reloj {
 public:
  explicit RelojFijo(QDateTime ahora = QDateTime(QDate(2026, 12, 7), QTime(10, 30, 0), Qt::UTC)) : ahora_(ahora) {}
  QDateTime ahora() const override { return ahora_; }
  void fijar(const QDateTime& f) { ahora_ = f; }
  void avanzar(int segundos) { ahora_ = ahora_.addSecs(segundos); }

 private:
  QDateTime ahora_;
};

struct GloboMostrado {
  QString mensaje;
  int icono;
  QString titulo;
  int tiempoMs;
};

struct MensajeMostrado {
  QString texto;
  IconoMensaje icono;
  QString titulo;
};

class AvisosDePrueba : public Avisos {
 public:
  void escribirConsola(const QString& m) override { consola.append(m); }
  void mostrarGlobo(const QString& m, int icono, const QString& t, int ms) override { globos.push_back({m, icono, t, ms}); }
  void mostrarMensaje(const QString& texto, IconoMensaje icono, const QString& titulo) override {
    mensajes.push_back({texto, icono, titulo});
  }
  QString pedirTexto(const QString& pregunta, const QString& titulo, const QString& porDefecto) override {
    preguntas.append(pregunta + QLatin1Char('|') + titulo);
    if (respuestas.empty()) return porDefecto;
    QString r = respuestas.front();
    respuestas.pop_front();
    return r;
  }
  void procesarEventos() override { ++eventosProcesados; }

  // True when some console line contains the text.
  bool consolaContiene(const QString& texto) const {
    for (const auto& l : consola)
      if (l.contains(texto)) return true;
    return false;
  }

  QStringList consola;
  std::vector<GloboMostrado> globos;
  std::vector<MensajeMostrado> mensajes;
  QStringList preguntas;
  std::deque<QString> respuestas;
  int eventosProcesados = 0;
};
