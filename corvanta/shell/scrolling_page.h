// A page whose contents scroll: on a small or scaled screen the window stays
// inside the screen and the page scrolls, instead of the page's height
// setting the window's.
#pragma once

class QWidget;

// Moves the contents of a page laid out by a vertical box layout into a
// scroll area that fills the page. The page keeps its object name and its
// place in the tab widget; its widgets keep theirs and stay its descendants.
void makeScrollable(QWidget* page);
