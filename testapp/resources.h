// TestTovelin's resource numbers, and the resources themselves.
#ifndef TOVELIN_TESTAPP_RESOURCES_H
#define TOVELIN_TESTAPP_RESOURCES_H

#include "framework/resource_data.h"

constexpr UINT IDD_ABOUTBOX = 100;           ///< dialog template of the about box
constexpr UINT IDS_ABOUTBOX = 101;           ///< string: the system-menu item
constexpr UINT IDD_TESTTOVELIN_DIALOG = 102; ///< dialog template of the main dialog
constexpr UINT IDR_MAINFRAME = 128;          ///< icon group: the program's icon
constexpr UINT IDM_ABOUTBOX = 0x0010;        ///< system-menu command of the about box

// The twelve "Test" buttons.
constexpr UINT IDC_TEST1 = 1000;
constexpr UINT IDC_TEST2 = 1001;
constexpr UINT IDC_TEST3 = 1002;
constexpr UINT IDC_TEST4 = 1003;
constexpr UINT IDC_TEST5 = 1004;
constexpr UINT IDC_TEST6 = 1005;
constexpr UINT IDC_TEST7 = 1006;
constexpr UINT IDC_TEST8 = 1007;
constexpr UINT IDC_TEST9 = 1008;
constexpr UINT IDC_TEST10 = 1009;
constexpr UINT IDC_TEST11 = 1010;
constexpr UINT IDC_TEST12 = 1011;

/// Dialogs 100 and 102, string 101 and icon group 128, all Korean.
extern const ResourceTable testTovelinResources;

#endif
