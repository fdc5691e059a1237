// How far one line step (the arrow keys, j and k) moves a text: the sheet and the views that
// scroll inside themselves step alike.
export const LINE_STEP_PX = 40;
