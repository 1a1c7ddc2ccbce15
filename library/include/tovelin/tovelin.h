// Everything of the Tovelin XML library.
#ifndef TOVELIN_TOVELIN_H
#define TOVELIN_TOVELIN_H

#include "tovelin/entity_table.h"
#include "tovelin/parser.h"
#include "tovelin/pointer_list.h"
#include "tovelin/text_output.h"
#include "tovelin/tree.h"

#endif
