// ServiciosSincronizador: the domain objects of one running agent, built once over the open
// database and wired together: the queue, the entity loaders, the party operations, the apply
// pass with the order handlers registered, the table accounts, the credit registration, the
// messages and the inventory maintenance. The shell and the hub create one and reach every
// domain operation through it; it borrows the database, the program values, the clock and the
// notices, which must outlive it.
#pragma once

#include <memory>

#include "apply/aplicador_comunicaciones.h"
#include "apply/manejador_pedidos.h"
#include "apply/operaciones_terceros.h"
#include "inventory/mantenimiento_inventario.h"
#include "orders/cargador_entidades.h"
#include "orders/cuentas_mesa.h"
#include "orders/registro_credito.h"
#include "queue/cola_comunicaciones.h"
#include "queue/envio_lotes.h"
#include "queue/mensajes.h"

class DAO_Conexion;
class Avisos;
class Reloj;
struct ValoresPrograma;

class ServiciosSincronizador {
 public:
  ServiciosSincronizador(DAO_Conexion& dao, ValoresPrograma& valores, Reloj& reloj, Avisos& avisos);
  ~ServiciosSincronizador();
  ServiciosSincronizador(const ServiciosSincronizador&) = delete;
  ServiciosSincronizador& operator=(const ServiciosSincronizador&) = delete;

  DAO_Conexion& dao() { return dao_; }
  ValoresPrograma& valores() { return valores_; }
  ColaComunicaciones& cola() { return cola_; }
  CargadorEntidades& cargador() { return cargador_; }
  OperacionesTerceros& terceros() { return terceros_; }
  AplicadorComunicaciones& aplicador() { return aplicador_; }
  CuentasMesa& cuentas() { return cuentas_; }
  RegistroCredito& credito() { return credito_; }
  ManejadorPedidos& pedidos() { return pedidos_; }
  ServicioMensajes& mensajes() { return mensajes_; }
  MantenimientoInventario& inventario() { return inventario_; }
  EnvioPorLotes& envio() { return envio_; }

 private:
  // Declaration order is construction order: each member only uses those above it.
  DAO_Conexion& dao_;
  ValoresPrograma& valores_;
  ColaComunicaciones cola_;
  CargadorEntidades cargador_;
  OperacionesTerceros terceros_;
  AplicadorComunicaciones aplicador_;
  CuentasMesa cuentas_;
  RegistroCredito credito_;
  ManejadorPedidos pedidos_;
  ServicioMensajes mensajes_;
  MantenimientoInventario inventario_;
  EnvioPorLotes envio_;
};
