#include "hub/limitador_hub.h"

#include <QElapsedTimer>

namespace hub {

LimitadorHub::LimitadorHub(LimitesHub limites, Reloj reloj) : limites_(limites), reloj_(std::move(reloj)) {
  if (!reloj_) {
    reloj_ = [] {
      static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
      }();
      return t.elapsed();
    };
  }
}

bool LimitadorHub::abrirConexion(const QString& direccion) {
  int& n = conexiones_[direccion];
  if (n >= limites_.conexionesPorDireccion) return false;
  ++n;
  return true;
}

void LimitadorHub::cerrarConexion(const QString& direccion) {
  auto it = conexiones_.find(direccion);
  if (it == conexiones_.end()) return;
  if (--it.value() <= 0) conexiones_.erase(it);
}

bool LimitadorHub::bloqueada(const QString& direccion) {
  auto it = fallos_.find(direccion);
  if (it == fallos_.end()) return false;
  if (reloj_() - it->inicio >= limites_.ventanaFallosMs) {
    fallos_.erase(it);
    return false;
  }
  return it->cantidad >= limites_.fallosPorVentana;
}

void LimitadorHub::registrarFallo(const QString& direccion) {
  const qint64 ahora = reloj_();
  if (fallos_.size() >= kDireccionesMaximas && !fallos_.contains(direccion)) podar(ahora);
  Fallos& f = fallos_[direccion];
  if (f.cantidad == 0 || ahora - f.inicio >= limites_.ventanaFallosMs) f = {ahora, 0};
  ++f.cantidad;
}

void LimitadorHub::podar(qint64 ahora) {
  for (auto it = fallos_.begin(); it != fallos_.end();) {
    if (ahora - it->inicio >= limites_.ventanaFallosMs) it = fallos_.erase(it);
    else ++it;
  }
  // Still full: the oldest windows give way, a blocked address at worst gets a fresh count.
  while (fallos_.size() >= kDireccionesMaximas) {
    auto viejo = fallos_.begin();
    for (auto it = fallos_.begin(); it != fallos_.end(); ++it)
      if (it->inicio < viejo->inicio) viejo = it;
    fallos_.erase(viejo);
  }
}

}  // namespace hub
