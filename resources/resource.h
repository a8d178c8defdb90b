// Identifiers of the library's resources and of the progress window's fields.
#pragma once

#define IDD_PROGRESS 103

#define IDC_MESH_INDEX 1008
#define IDC_MESH_COUNT 1009
#define IDC_FACE_INDEX 1010
#define IDC_FACE_COUNT 1011
#define IDC_TEXTURE_NAME 1012
#define IDC_ALLFACE_INDEX 1014
#define IDC_ALLFACE_COUNT 1015
#define IDC_TEXTURE_INDEX 1018
#define IDC_TEXTURE_COUNT 1019
#define IDC_STATIC_TEXT 65535
