# Synthetic path shapes (ties and slurs, braces, beams, the generic shapes)
# for the music filter; built into the trainer, so nothing to find here.
list(APPEND KORVALIN_MUSIC_FILTER_SOURCES --shapes ${KORVALIN_LABELS}/synthetic_shapes.txt)
list(APPEND KORVALIN_MUSIC_FILTER_DEPENDS ${KORVALIN_LABELS}/synthetic_shapes.txt)
