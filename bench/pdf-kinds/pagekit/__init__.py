"""Page machinery that the scripts drawing kinds of pages share instead of keeping copies:
elements (account-pages.py, customer-pages.py) describes a page as a list of elements, model
(field-pages.py, service-pages.py) builds it as one model; each has its words, its truth and its
four makers."""
