/*
 * Builds every service of the synchronizer from the shared connection, settings, clock and
 * notices, passing each one the services it depends on by reference. Members are built in their
 * declaration order within the class, so any member handed to another must be declared before it.
 */
#include "apply/servicios.h"

#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "queue/registros_fallidos.h"

ServiciosSincronizador::ServiciosSincronizador(DAO_Conexion& dao, ValoresPrograma& valores, Reloj& reloj,
                                               Avisos& avisos)
    : dao_(dao),
      valores_(valores),
      cola_(dao),
      cargador_(dao, valores, reloj),
      terceros_(dao, cola_, cargador_, reloj),
      aplicador_(dao, cola_, cargador_, terceros_, valores, reloj),
      cuentas_(dao, cola_, cargador_, reloj),
      credito_(dao, cola_, cargador_, reloj),
      pedidos_(dao, valores, reloj, avisos, cargador_, terceros_, cuentas_, credito_),
      mensajes_(dao, cola_),
      inventario_(dao, cola_, valores),
      envio_(cola_, aplicador_.fallidos(), avisos, reloj) {
  // Runs after every member exists, so the order handlers are registered once, before any record
  // is applied.
  pedidos_.registrarEn(aplicador_);
}

ServiciosSincronizador::~ServiciosSincronizador() = default;
