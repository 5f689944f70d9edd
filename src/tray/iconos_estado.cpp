/*
 * Draws the agent's state pictures with QPainter instead of loading image files. nombreEstado
 * gives the log name of a state, and hayGraficos tells whether a QGuiApplication exists;
 * pixmapEstado and iconoEstado build pictures only when it does. dibujar works on a 32-unit grid:
 * pixmapEstado scales the painter so the same strokes fill any side, and iconoEstado gathers four
 * sizes into one QIcon.
 */
#include "tray/iconos_estado.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

// Ninguno, and any value outside the enum, fall through to "ninguno".
QString nombreEstado(EstadoIcono estado) {
  switch (estado) {
    case EstadoIcono::Desconectado: return QStringLiteral("desconectado");
    case EstadoIcono::Conectado: return QStringLiteral("conectado");
    case EstadoIcono::Sincronizado: return QStringLiteral("sincronizado");
    case EstadoIcono::Error: return QStringLiteral("error");
    case EstadoIcono::Pausado: return QStringLiteral("pausado");
    case EstadoIcono::Ninguno: break;
  }
  return QStringLiteral("ninguno");
}

// A plain QCoreApplication, as in headless runs, counts as no graphics; so does no application at
// all, since qobject_cast of null is null.
bool hayGraficos() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

namespace {

// Everything is drawn on a 32-unit grid and scaled.
void dibujar(QPainter& p, EstadoIcono estado) {
  p.setRenderHint(QPainter::Antialiasing);
  // One stroke shared by the arrows, the check and the exclamation mark; round caps keep the short
  // strokes from looking cut off.
  QPen trazoBlanco(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (estado) {
    case EstadoIcono::Desconectado: {
      // Grey ring crossed by a slash: no link.
      p.setPen(QPen(QColor(110, 110, 110), 4));
      p.setBrush(QColor(200, 200, 200));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      p.setPen(QPen(QColor(70, 70, 70), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 24), QPointF(24, 8));
      break;
    }
    case EstadoIcono::Conectado: {
      // Blue rounded square with two opposite arrows: data moving.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 100, 200));
      p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
      p.setPen(trazoBlanco);
      // Each arrow is a shaft plus one head stroke: the top one points right to (24, 11), the
      // bottom one left to (8, 21).
      p.drawLine(QPointF(8, 11), QPointF(24, 11));
      p.drawLine(QPointF(19, 6), QPointF(24, 11));
      p.drawLine(QPointF(24, 21), QPointF(8, 21));
      p.drawLine(QPointF(13, 26), QPointF(8, 21));
      break;
    }
    case EstadoIcono::Sincronizado: {
      // Green disc with a check mark.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 150, 60));
      p.drawEllipse(QRectF(2, 2, 28, 28));
      p.setPen(trazoBlanco);
      QPainterPath marca;
      marca.moveTo(9, 16.5);
      marca.lineTo(14, 21.5);
      marca.lineTo(23.5, 10.5);
      // The brush is cleared first; a filled path would close the check into a white triangle.
      p.setBrush(Qt::NoBrush);
      p.drawPath(marca);
      break;
    }
    case EstadoIcono::Error: {
      // Red triangle with an exclamation mark.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(205, 30, 30));
      p.drawPolygon(QPolygonF({QPointF(16, 2), QPointF(30.5, 29), QPointF(1.5, 29)}));
      p.setPen(trazoBlanco);
      p.drawLine(QPointF(16, 11), QPointF(16, 19));
      // With the 3.5-wide round-capped pen the point shows as a dot below the bar.
      p.drawPoint(QPointF(16, 24.5));
      break;
    }
    case EstadoIcono::Pausado: {
      // Amber disc with two white bars: the cycle stands still on purpose.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(215, 140, 0));
      p.drawEllipse(QRectF(2, 2, 28, 28));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(10, 9, 4.5, 14));
      p.drawRect(QRectF(17.5, 9, 4.5, 14));
      break;
    }
    // Draws nothing, leaving the pixmap fully transparent.
    case EstadoIcono::Ninguno: break;
  }
}

}  // namespace

// E.g. lado 16 scales by 0.5, so the 28-unit disc covers 14 pixels.
QPixmap pixmapEstado(EstadoIcono estado, int lado) {
  // Returns before a QPixmap is made, since QPixmap needs a graphical application.
  if (!hayGraficos()) return {};
  QPixmap pm(lado, lado);
  // Filled first because a new QPixmap holds undefined pixels.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.scale(lado / 32.0, lado / 32.0);
  dibujar(p, estado);
  return pm;
}

QIcon iconoEstado(EstadoIcono estado) {
  // Ninguno gives an empty icon rather than four blank pixmaps.
  if (!hayGraficos() || estado == EstadoIcono::Ninguno) return {};
  QIcon icono;
  // Several sizes let the platform pick the nearest one to its tray size instead of rescaling a
  // single bitmap.
  for (int lado : {16, 22, 32, 64}) icono.addPixmap(pixmapEstado(estado, lado));
  return icono;
}
