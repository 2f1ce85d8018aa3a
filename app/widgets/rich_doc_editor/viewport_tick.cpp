#include "widgets/rich_doc_editor/viewport_tick.h"
