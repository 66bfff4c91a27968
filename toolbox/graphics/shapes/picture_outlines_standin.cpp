// Stand-in until smoothed picture playback is built: the plain player.
#include "toolbox/graphics/antialiased_path.h"
#include "toolbox/graphics/pictures.h"

void DrawPictureWithOutlines(PicHandle picture, const Rect* dst) { DrawPicture(picture, dst); }
