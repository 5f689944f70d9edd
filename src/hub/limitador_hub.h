// LimitadorHub: what the hub allows one remote address, so that a flood from one address
// cannot starve the others: a number of open connections, and a number of failed
// authentications within a window, after which the address is refused until the window has
// passed. The clock is injected (milliseconds of a monotonic clock) so that tests drive it.
// Memory stays bounded: at most kDireccionesMaximas addresses are remembered.
#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace hub {

struct LimitesHub {
  int conexionesPorDireccion = 32;
  int fallosPorVentana = 10;
  qint64 ventanaFallosMs = 60000;
};

class LimitadorHub {
 public:
  using Reloj = std::function<qint64()>;
  static constexpr int kDireccionesMaximas = 10000;

  explicit LimitadorHub(LimitesHub limites = {}, Reloj reloj = {});

  // Counts a new connection from direccion; false (nothing counted) when the address
  // already holds its share.
  bool abrirConexion(const QString& direccion);
  void cerrarConexion(const QString& direccion);
  int conexiones(const QString& direccion) const { return conexiones_.value(direccion); }

  // True while direccion has failed too often within the window.
  bool bloqueada(const QString& direccion);
  void registrarFallo(const QString& direccion);

  const LimitesHub& limites() const { return limites_; }
  void setLimites(const LimitesHub& l) { limites_ = l; }

 private:
  struct Fallos {
    qint64 inicio = 0;  // start of the current window
    int cantidad = 0;
  };
  void podar(qint64 ahora);

  LimitesHub limites_;
  Reloj reloj_;
  QHash<QString, int> conexiones_;
  QHash<QString, Fallos> fallos_;
};

}  // namespace hub
