// The page objects' places on the pages of a layout. Page objects are not
// placed yet: every page keeps only its music, titles, header and footer.
#include "engine/layout/page_layout.h"

void PlacePageObjects(Partition, const PrintPageInfo*) {}
