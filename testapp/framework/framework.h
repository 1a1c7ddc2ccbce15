// Everything of the dialog framework layer.
#ifndef TOVELIN_FRAMEWORK_FRAMEWORK_H
#define TOVELIN_FRAMEWORK_FRAMEWORK_H

#include "framework/app.h"
#include "framework/cstring.h"
#include "framework/resource_data.h"
#include "framework/types.h"
#include "framework/wnd.h"

#endif
