#!/usr/bin/python3
"""Draw kinds of business pages a sales team files, each at random from a seed, with the text
that must read whole written beside each page.

    /usr/bin/python3 team-pages.py KIND SEED COUNT OUTDIR

  agenda      an event's agenda over one to three days: venue and organiser, sessions by time
  onboarding  a customer onboarding plan: customer beside the project, its phases and steps
  sla         service levels: case priorities with response and resolution targets, by plan
  rates       a rate card: day rates for services or advertising rates, the validity, a contact
  escalation  an escalation matrix: levels, names, roles, phones, e-mails, when to call
  hours       a weekly timesheet: employee beside period, hours by day and client, totals
  claims      an expense claim: claimant beside the trip, receipts by category, what is due
  notices     a subscription renewal notice: customer beside details, products renewing, options
  features    plans and features: what each plan holds, grouped by area
  rota        a cover or on-call rota: dates by month, who is on and who backs them up

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json. A page is first built as a small model
(titles, paragraphs, side-by-side blocks, tables with groups and totals); one of four makers then
sets it in its own natural way (WeasyPrint, ReportLab, groff -ms/tbl, pdflatex), and the truth is
taken from the model, so every maker is scored on the same things.
"""
import datetime
import html
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

MAKERS = ['weasyprint', 'reportlab', 'groff', 'latex']

# --------------------------------------------------------------------------------------------
# Model


def cell(text, span=1):
    return (text, span)


class Row:
    """kind: row | group (one spanning label) | sub | total. gap: extra space above.
    rule: 'single' or 'double' line above; bold: set the row bold."""

    def __init__(self, cells, kind='row', gap=False, rule=None, bold=False, span_align=None):
        self.cells = [c if isinstance(c, tuple) else (c, 1) for c in cells]
        self.kind, self.gap, self.rule, self.bold = kind, gap, rule, bold
        # a spanning label reads left unless it labels a total, which may sit right against its figure
        self.span_align = span_align or ('l' if kind in ('row', 'group') else 'r')


class Table:
    def __init__(self, cols, header, rows, rules='booktabs', zebra=False, head_bg=False,
                 head_bold=True, head_gap=0.0, width='full', place='left', pad='normal',
                 head_align=None, small=False):
        # cols: list of dict(align='l'|'r'|'c', wrap=bool, w=weight)
        self.cols, self.header, self.rows = cols, header, rows
        self.rules, self.zebra, self.head_bg, self.head_bold = rules, zebra, head_bg, head_bold
        self.head_gap, self.width, self.place, self.pad = head_gap, width, place, pad
        self.head_align, self.small = head_align, small


class Doc:
    def __init__(self, rng, maker):
        self.rng, self.maker = rng, maker
        self.els = []
        self.page = rng.choice(['a4', 'letter'])
        self.size = rng.choice([9, 10, 10, 11, 11, 12])
        self.margin = rng.choice([1.6, 2.0, 2.2, 2.5])
        self.justify = rng.random() < 0.4
        self.parskip = rng.random() < 0.7

    def title(self, t): self.els.append(('title', t))
    def subtitle(self, t): self.els.append(('subtitle', t))
    def head(self, t): self.els.append(('head', t))
    def para(self, t): self.els.append(('para', t))
    def small(self, t): self.els.append(('small', t))
    def lines(self, ls): self.els.append(('lines', ls))
    def blocks(self, bl, how=None): self.els.append(('blocks', bl, how))
    def table(self, t): self.els.append(('table', t))
    def space(self): self.els.append(('space',))


def truth(doc):
    units, paras, blocks = [], [], []

    def addp(t):
        if len(t.split()) >= 2:
            paras.append(t)
    for e in doc.els:
        k = e[0]
        if k in ('title', 'subtitle', 'head', 'para', 'small'):
            addp(e[1])
        elif k == 'lines':
            for l in e[1]:
                addp(l)
        elif k == 'blocks':
            for b in e[1]:
                blocks.append(([b['title']] if b.get('title') else []) + list(b['lines']))
        elif k == 'table':
            t = e[1]
            allrows = ([t.header] if t.header else []) + [r.cells for r in t.rows]
            for cells in allrows:
                cells = [c if isinstance(c, tuple) else (c, 1) for c in cells]
                texts = [c[0] for c in cells if c[0]]
                if len(texts) >= 2:
                    units.append(texts)
                elif len(texts) == 1:
                    addp(texts[0])
    return {'maker': doc.maker, 'units': units, 'paras': paras, 'blocks': blocks}


def check_truth(tr):
    """The scorer counts an output line as mixed when it holds a line (over six characters) of
    two blocks; a block line repeated in another block, or a paragraph or row that names lines of
    two blocks, would be blamed on the reader. Such pages are drawn again."""
    bl = tr['blocks']
    if len(bl) < 2:
        return True
    for i, b in enumerate(bl):
        for x in b:
            if len(x) <= 6:
                continue
            for j, o in enumerate(bl):
                if j != i and any(x in y for y in o):
                    return False
    others = tr['paras'] + [' '.join(u) for u in tr['units']]
    for o in others:
        hit = sum(1 for b in bl if any(len(x) > 6 and x in o for x in b))
        if hit >= 2:
            return False
    return True


def est_cm(text, size, bold=False):
    # a generous average advance (0.56 em) so that a page judged to fit does fit in every face
    return len(text) * size * (0.6 if bold else 0.56) / 72 * 2.54


PAD_CM = {'compact': 0.35, 'normal': 0.6, 'airy': 1.0}


def table_widths(t, size, avail):
    """Widths in cm: each unwrapped column its widest unspanned cell, the wrapping columns the
    rest (full width) or a measure of their own (natural width), but never past the page."""
    n = len(t.cols)
    sz = size - 1 if t.small else size
    w = [0.0] * n
    for ri, cells in enumerate(([t.header] if t.header else []) + [rw.cells for rw in t.rows]):
        col = 0
        for c in cells:
            text, span = c if isinstance(c, tuple) else (c, 1)
            if span == 1 and not t.cols[col].get('wrap'):
                w[col] = max(w[col], est_cm(text, sz, ri == 0 and t.header is not None))
            col += span
    pad = PAD_CM[t.pad]
    wc = [i for i, c in enumerate(t.cols) if c.get('wrap')]
    fixed = sum(w[i] for i in range(n) if i not in wc) + n * pad
    left = avail - fixed
    tw = sum(t.cols[i].get('w', 1) for i in wc) or 1
    for i in wc:
        share = left * t.cols[i].get('w', 1) / tw
        w[i] = share if t.width == 'full' else min(share, 2.5 + 1.2 * t.cols[i].get('w', 1))
    return w, left


def fits(doc):
    """Would an author have set this page so? Tables and blocks must sit inside the margins,
    and wrapping columns keep room for a few words on a line."""
    avail = (21.0 if doc.page == 'a4' else 21.59) - 2 * doc.margin
    for e in doc.els:
        if e[0] == 'table':
            t = e[1]
            w, left = table_widths(t, doc.size, avail)
            nw = sum(1 for c in t.cols if c.get('wrap'))
            if left < 2.8 * nw + (0 if nw else 0.0) or (nw == 0 and left < 0):
                return False
        elif e[0] == 'blocks':
            tot = sum(max(est_cm(x, doc.size) for x in ([b['title']] if b.get('title') else []) + b['lines']) + 1.2
                      for b in e[1])
            if tot > avail * 0.97:
                return False
    return True


# --------------------------------------------------------------------------------------------
# Words

FIRST = ['Amelia', 'Oliver', 'Priya', 'Daniel', 'Grace', 'Samuel', 'Hannah', 'Marcus', 'Chloe',
         'Rafael', 'Fiona', 'Tobias', 'Leila', 'Gareth', 'Naomi', 'Victor', 'Imogen', 'Kenji',
         'Rosa', 'Declan', 'Sofia', 'Ethan', 'Maya', 'Callum', 'Ingrid', 'Joseph', 'Aisha',
         'Patrick', 'Elena', 'Harvey', 'Yusuf', 'Beatrice', 'Connor', 'Lucia', 'Martin', 'Zara']
LAST = ['Whitfield', 'Okafor', 'Nair', 'Lindqvist', 'Brennan', 'Castillo', 'Ashworth', 'Kowalski',
        'Pemberton', 'Haddad', 'Moreau', 'Fairbairn', 'Takahashi', 'Delaney', 'Osei', 'Sinclair',
        'Varga', 'Holloway', 'Fitzgerald', 'Mendes', 'Rahman', 'Thornton', 'Eriksen', 'Barclay',
        'Quinn', 'Abernathy', 'Chandra', 'Russo', 'Whitmore', 'Galloway', 'Novak', 'Kerr']
COMPANIES = ['Harbourline Logistics', 'Brightwater Foods', 'Kestrel Analytics', 'Northgate Dental',
             'Pinecrest Hotels', 'Alder & Vale Architects', 'Corran Marine Supplies',
             'Meridian Health Partners', 'Foxglove Garden Centres', 'Tideway Engineering',
             'Ardent Print Works', 'Bluebell Veterinary Group', 'Copperfield Estates',
             'Stonebridge Insurance', 'Larkspur Schools Trust', 'Redwood Freight',
             'Silverline Opticians', 'Oakham Building Supplies', 'Quayside Brewing Co.',
             'Westmarch Pharmacy', 'Halcyon Travel', 'Granite City Motors', 'Lumen Solar Ltd',
             'Fenwick & Hale Solicitors', 'Orchard Lane Bakeries', 'Summit Outdoor Gear']
SUPPLIERS = ['Quillon Systems', 'Brackley Software', 'Vantage Office Solutions', 'Clearpath CRM',
             'Hollin Telecom', 'Norvale Data Services', 'Ashby Workplace Tech', 'Pellucid Cloud']
STREETS = ['Mill Lane', 'Harbour Road', 'Station Street', 'King Edward Way', 'Canal Wharf',
           'Victoria Parade', 'Elm Grove', 'Market Square', 'Foundry Row', 'Riverside Drive',
           'Chapel Hill', 'Queens Avenue', 'Bridge End', 'Orchard Close', 'Castle Gate']
TOWNS_UK = [('Leeds', 'LS1 4DT'), ('Bristol', 'BS1 6QA'), ('Norwich', 'NR2 1BY'),
            ('Glasgow', 'G2 5RT'), ('Cardiff', 'CF10 2HQ'), ('York', 'YO1 7JH'),
            ('Exeter', 'EX4 3LS'), ('Leicester', 'LE1 5WW'), ('Aberdeen', 'AB11 6NX'),
            ('Brighton', 'BN1 2GQ'), ('Nottingham', 'NG1 6DQ'), ('Belfast', 'BT1 4NL')]
TOWNS_US = [('Columbus, OH', '43215'), ('Portland, OR', '97204'), ('Raleigh, NC', '27601'),
            ('Madison, WI', '53703'), ('Austin, TX', '78701'), ('Boise, ID', '83702'),
            ('Albany, NY', '12207'), ('Tucson, AZ', '85701'), ('Omaha, NE', '68102'),
            ('Richmond, VA', '23219'), ('Denver, CO', '80202'), ('Savannah, GA', '31401')]
MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
          'October', 'November', 'December']
MON3 = [m[:3] for m in MONTHS]
DAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday']


def person(r):
    return r.choice(FIRST) + ' ' + r.choice(LAST)


def people(r, n):
    seen, out = set(), []
    while len(out) < n:
        p = person(r)
        if p.split()[1] not in seen:
            seen.add(p.split()[1])
            out.append(p)
    return out


class Cur:
    def __init__(self, r):
        self.sym = r.choice(['£', '$', '$', 'EUR '])
        self.cents = r.random() < 0.6

    def __call__(self, v):
        s = ('{:,.2f}' if self.cents else '{:,.0f}').format(v)
        return self.sym + s


def date_fmt(r):
    style = r.choice(['dmy', 'mdy', 'iso', 'dd/mm'])

    def f(d, m, y=2025):
        if style == 'dmy':
            return '%d %s %d' % (d, MONTHS[m - 1], y)
        if style == 'mdy':
            return '%s %d, %d' % (MON3[m - 1], d, y)
        if style == 'iso':
            return '%d-%02d-%02d' % (y, m, d)
        return '%02d/%02d/%d' % (d, m, y)
    return f


def address(r, us=None):
    us = r.random() < 0.5 if us is None else us
    town, pc = r.choice(TOWNS_US if us else TOWNS_UK)
    street = '%d %s' % (r.randint(2, 240), r.choice(STREETS))
    if us:
        return [street, '%s %s' % (town, pc)]
    return [street, town, pc] if r.random() < 0.5 else [street, '%s %s' % (town, pc)]


def phone(r, us):
    if us:
        return '(%d) %d-%04d' % (r.randint(201, 989), r.randint(200, 989), r.randint(0, 9999))
    return '0%d %d %d' % (r.randint(113, 191), r.randint(200, 999), r.randint(1000, 9999))


def email(name, dom):
    f, l = name.lower().split()[:2]
    return '%s.%s@%s' % (f, l, dom)


def domain(co):
    w = [x for x in co.lower().replace('&', ' ').replace('.', ' ').split() if x not in ('co', 'ltd')]
    return w[0] + '.' + ('co.uk' if len(w[0]) % 2 else 'com')


# --------------------------------------------------------------------------------------------
# Kinds. Each takes (rng, doc) and fills the doc.


def pick_rules(r):
    return r.choice(['booktabs', 'booktabs', 'grid', 'box', 'header', 'none', 'lines'])


def style_table(r, cols, header, rows, **kw):
    t = Table(cols, header, rows, rules=pick_rules(r), zebra=r.random() < 0.2,
              head_bg=r.random() < 0.3, head_bold=r.random() < 0.85,
              head_gap=r.choice([0, 0, 0, 3, 6]), width=r.choice(['full', 'full', 'natural']),
              place=r.choice(['left', 'left', 'center']),
              pad=r.choice(['compact', 'normal', 'normal', 'airy']),
              head_align=r.choice([None, None, 'l', 'c']), small=r.random() < 0.3)
    for k, v in kw.items():
        setattr(t, k, v)
    lab = r.choice(['l', 'r', 'r'])
    for row in rows:
        if row.kind in ('sub', 'total'):
            row.span_align = lab
    return t


SESSIONS = ['Welcome and opening remarks', 'Market outlook for the year ahead',
            'Selling the new platform: positioning and pricing', 'Customer panel: what good looks like',
            'Discovery calls that uncover real needs', 'Handling objections on price',
            'Hands-on lab: building a quote', 'Partner programme update', 'Product roadmap preview',
            'Forecasting with the pipeline dashboard', 'Negotiation workshop',
            'Case study: rolling out to 40 branches', 'Renewals and expansion playbook',
            'Demo skills clinic', 'Territory planning in small groups', 'Q&A with the product team',
            'Compliance essentials for sales staff', 'Awards and closing remarks',
            'Competitive landscape briefing', 'Writing proposals that win',
            'Onboarding new accounts in 30 days', 'Role play: the first meeting']
BREAKS = ['Coffee break', 'Lunch', 'Refreshments', 'Networking lunch', 'Afternoon tea']
ROOMS = ['Main hall', 'Room 2', 'Boardroom', 'Oak Suite', 'Lab A', 'Lab B', 'Garden Room',
         'Salon 1', 'Auditorium', 'Studio 3']
FORMATS = ['Talk', 'Workshop', 'Panel', 'Lab', 'Keynote', 'Breakout']


def k_agenda(r, d):
    ev = r.choice(['Partner Sales Academy', 'Regional Customer Summit', 'New Hire Sales Bootcamp',
                   'Channel Kick-off', 'Key Account Workshop', 'Spring Product Training'])
    yr = r.choice([2025, 2026])
    m = r.randint(1, 11)
    d0 = r.randint(2, 20)
    df = date_fmt(r)
    d.title('%s %d' % (ev, yr) if r.random() < 0.5 else ev)
    ndays = r.choice([1, 2, 2, 3])
    if r.random() < 0.6:
        us = r.random() < 0.5
        hotel = r.choice(['The Grange Hotel', 'Riverside Conference Centre', 'Castle View Hotel',
                          'Harbour Exchange', 'The Corn Hall', 'Lakeside Lodge'])
        org = person(r)
        sup = r.choice(SUPPLIERS)
        bl = [{'title': r.choice(['Venue', 'Location', 'Where']), 'lines': [hotel] + address(r, us)},
              {'title': r.choice(['Organiser', 'Contact', 'Event contact']),
               'lines': [org, sup, email(org, domain(sup)), phone(r, us)][:r.choice([3, 4])]}]
        if r.random() < 0.4:
            bl.append({'title': 'Dates', 'lines': [df(d0 + i, m, yr) for i in range(ndays)]})
        d.blocks(bl)
    else:
        d.subtitle('%s to %s' % (df(d0, m, yr), df(d0 + ndays - 1, m, yr)) if ndays > 1 else df(d0, m, yr))
    if r.random() < 0.6:
        d.para(r.choice([
            'Sessions start promptly. Please sign in at the registration desk on arrival and collect your badge and workbook.',
            'This schedule may change slightly on the day. Room changes will be announced in the main hall and on the event app.',
            'All sessions are in person. Laptops are needed for the hands-on labs, and the guest network details are on your badge.']))
    opt = ['speaker', 'room', 'format']
    r.shuffle(opt)
    extra = opt[:r.choice([0, 1, 1, 2, 2, 3])]
    use24 = r.random() < 0.6
    dash = r.choice(['–', ' – ', '-'])
    span_break = r.random() < 0.6
    ranges = r.random() < 0.7
    cols = [{'align': r.choice(['l', 'l', 'r']), 'wrap': False}, {'align': 'l', 'wrap': True, 'w': 3}]
    header = ['Time', r.choice(['Session', 'Topic', 'Programme'])]
    for e in extra:
        cols.append({'align': r.choice(['l', 'l', 'c']), 'wrap': e == 'speaker' and r.random() < 0.3, 'w': 1})
        header.append({'speaker': r.choice(['Speaker', 'Presenter', 'Led by']), 'room': r.choice(['Room', 'Location']),
                       'format': 'Format'}[e])
    if len(cols) <= 3 and r.random() < 0.5:
        cols[1]['wrap'] = False

    def tm(mins):
        h, mm = divmod(mins, 60)
        if use24:
            return '%02d:%02d' % (h, mm)
        return '%d:%02d %s' % ((h - 1) % 12 + 1, mm, 'am' if h < 12 else 'pm')
    grouped = ndays > 1 and r.random() < 0.6
    speakers = people(r, 8)
    rows_all = []
    sess = SESSIONS[:]
    r.shuffle(sess)
    day_lab = r.random() < 0.5
    for day in range(ndays):
        rows = []
        t = r.choice([8 * 60 + 30, 9 * 60, 9 * 60 + 30])
        wd = datetime.date(yr, m, d0 + day).strftime('%A')
        label = 'Day %d: %s' % (day + 1, df(d0 + day, m, yr)) if day_lab else '%s, %s' % (wd, df(d0 + day, m, yr))
        nslot = r.randint(4, 7)
        brk_at = {r.randint(1, 2), r.randint(3, nslot)}
        for s in range(nslot):
            if s in brk_at:
                dur = r.choice([15, 30, 45, 60])
                tt = tm(t) + (dash + tm(t + dur) if ranges else '')
                b = r.choice(BREAKS)
                if span_break and len(cols) > 2:
                    rows.append(Row([tt, (b, len(cols) - 1)]))
                else:
                    rows.append(Row([tt, b] + [''] * (len(cols) - 2)))
                t += dur
            dur = r.choice([30, 45, 45, 60, 90])
            tt = tm(t) + (dash + tm(t + dur) if ranges else '')
            row = [tt, sess.pop() if sess else r.choice(SESSIONS)]
            for e in extra:
                row.append({'speaker': r.choice(speakers), 'room': r.choice(ROOMS), 'format': r.choice(FORMATS)}[e])
            rows.append(Row(row))
            t += dur
        rows_all.append((label, rows))
    if grouped or ndays == 1:
        body = []
        for i, (label, rows) in enumerate(rows_all):
            if ndays > 1:
                body.append(Row([(label, len(cols))], kind='group', gap=i > 0, bold=True))
            body.extend(rows)
        d.table(style_table(r, cols, header, body))
    else:
        hdr_each = r.random() < 0.6
        for i, (label, rows) in enumerate(rows_all):
            d.head(label)
            d.table(style_table(r, cols, header if (hdr_each or i == 0) else None, rows))
    if r.random() < 0.5:
        d.small(r.choice(['Dress code is business casual. Lunch and refreshments are provided.',
                          'Parking is free for attendees. Show your badge at the barrier.',
                          'Slides will be shared by email within two working days of the event.']))


ONB_PHASES = {
    'Preparation': ['Sign order form and return to sales', 'Kick-off call with project team',
                    'Share admin contacts and billing address', 'Confirm go-live target date',
                    'Agree success criteria'],
    'Set-up': ['Create tenant and admin accounts', 'Configure single sign-on', 'Import customer records',
               'Connect email and calendar', 'Map user roles and permissions', 'Set up price books'],
    'Training': ['Admin training session', 'End-user training for sales team',
                 'Record training for new starters', 'Share quick reference guides'],
    'Go-live': ['Switch on production access', 'Daily check-in during first week',
                'Review open issues list', 'Hand over to account manager'],
    'Review': ['30-day health check', 'Usage report and adoption review', 'Plan next phase'],
}
OWNERS = ['Customer IT', 'Customer admin', 'Onboarding lead', 'Account manager', 'Solutions engineer',
          'Support team', 'Both', 'Finance', 'Project sponsor', 'Trainer']
STATUS = ['Done', 'Done', 'In progress', 'Not started', 'Scheduled', 'Blocked', 'On hold']


def k_onboarding(r, d):
    co = r.choice(COMPANIES)
    sup = r.choice(SUPPLIERS)
    df = date_fmt(r)
    d.title(r.choice(['Customer Onboarding Plan', 'Onboarding Checklist', 'Implementation Plan']))
    if r.random() < 0.6:
        d.subtitle('%s with %s' % (co, sup) if r.random() < 0.5 else co)
    names = people(r, 4)
    if r.random() < 0.65:
        us = r.random() < 0.5
        b1 = {'title': r.choice(['Customer', 'Client']), 'lines': [co] + address(r, us)[:r.choice([1, 2])] +
              (['Contact: ' + names[0]] if r.random() < 0.6 else [])}
        b2 = {'title': r.choice(['Project', 'Our team', 'Details']),
              'lines': ['Onboarding lead: ' + names[1], 'Account manager: ' + names[2],
                        'Start date: ' + df(r.randint(1, 28), r.randint(1, 6)),
                        'Target go-live: ' + df(r.randint(1, 28), r.randint(7, 12))][:r.choice([3, 4])]}
        d.blocks([b1, b2])
    if r.random() < 0.7:
        d.para(r.choice([
            'This plan lists the steps to bring your team live. Each step has one owner who reports progress at the weekly call.',
            'Please review the steps and owners below before the kick-off call and tell us if anything is missing.',
            'Steps are grouped by phase. A phase starts when the steps before it are done or agreed as not needed.']))
    phases = list(ONB_PHASES)
    if r.random() < 0.3:
        phases = phases[:r.randint(3, 5)]
    ncol = r.choice([2, 3, 3, 4, 4, 5])
    colset = ['step', 'owner']
    extra = ['due', 'status', 'num']
    r.shuffle(extra)
    colset += extra[:ncol - 2]
    order = []
    if 'num' in colset:
        order.append('num')
    order += ['step', 'owner']
    order += [c for c in ('due', 'status') if c in colset]
    hdr = {'num': r.choice(['No.', '#', 'Ref']), 'step': r.choice(['Step', 'Task', 'Activity']),
           'owner': r.choice(['Owner', 'Responsible', 'Who']), 'due': r.choice(['Due', 'When', 'Due by']),
           'status': 'Status'}
    cols = []
    for c in order:
        cols.append({'align': 'r' if c == 'num' else r.choice(['l', 'l', 'c']) if c in ('due', 'status') else 'l',
                     'wrap': c == 'step' and r.random() < 0.6, 'w': 1})
    due_style = r.choice(['week', 'date', 'day'])
    num_dotted = r.random() < 0.3
    grouped = r.random() < 0.7
    body = []
    n = 0
    week = 1
    separate = not grouped and r.random() < 0.5
    for pi, ph in enumerate(phases):
        steps = ONB_PHASES[ph][:]
        r.shuffle(steps)
        steps = steps[:r.randint(2, len(steps))]
        rows = []
        if grouped:
            label = ph if r.random() < 0.5 else 'Phase %d: %s' % (pi + 1, ph)
            rows.append(Row([(label, len(cols))], kind='group', gap=pi > 0 and r.random() < 0.7, bold=True))
        for s in steps:
            n += 1
            vals = {'num': '%d.%d' % (pi + 1, len(rows) + (0 if grouped else 1)) if num_dotted else '%d' % n,
                    'step': s, 'owner': r.choice(OWNERS + names[1:3]),
                    'due': {'week': 'Week %d' % week, 'date': df(r.randint(1, 28), min(12, 1 + week // 4)),
                            'day': 'Day %d' % (week * 5 - r.randint(0, 4))}[due_style],
                    'status': r.choice(STATUS)}
            rows.append(Row([vals[c] for c in order]))
            week += r.choice([0, 1])
        if not grouped and pi > 0 and not separate:
            rows[0].gap = r.random() < 0.5
            rows[0].rule = r.choice([None, 'single'])
        body.append((ph, rows))
    header = [hdr[c] for c in order]
    if separate:
        for ph, rows in body:
            d.head(ph)
            d.table(style_table(r, cols, header, rows))
    else:
        d.table(style_table(r, cols, header if r.random() < 0.9 else None, [x for _, rows in body for x in rows]))
    if r.random() < 0.5:
        d.small(r.choice(['Owners marked Both share the task between the customer and our team.',
                          'Dates move with the go-live target. We will send an updated plan after each weekly call.']))


PRIOS = [('P1', 'Critical', 'Service down or unusable for all users, no workaround'),
         ('P2', 'High', 'Major function impaired for many users, workaround is hard'),
         ('P3', 'Medium', 'Function impaired for some users, workaround available'),
         ('P4', 'Low', 'Question, cosmetic fault or request for information')]


def k_sla(r, d):
    sup = r.choice(SUPPLIERS)
    d.title(r.choice(['Service Level Agreement', 'Support and Service Levels', 'Schedule 2: Service Levels']))
    if r.random() < 0.5:
        d.subtitle('%s support for %s' % (sup, r.choice(COMPANIES)))
    d.para(r.choice([
        'This schedule sets out the response and resolution targets for support cases raised by the customer. Targets are measured from the time a case is logged.',
        'The priority of a case is agreed when it is logged. Either party may ask for the priority to be changed if the impact changes.',
        'Targets apply during the support hours of the plan bought. Time outside support hours does not count towards a target.']))
    d.head(r.choice(['Response targets', 'Priorities and targets', 'Case priorities']))
    plans = r.random() < 0.35
    lab = r.choice(['code', 'name', 'both'])
    pcols = ['prio']
    opt = ['def', 'resp', 'resol', 'upd']
    keep = r.choice([['resp'], ['def', 'resp'], ['resp', 'resol'], ['def', 'resp', 'resol'],
                     ['resp', 'resol', 'upd'], ['def', 'resp', 'resol', 'upd']])
    pcols += [c for c in opt if c in keep]
    hdr = {'prio': r.choice(['Priority', 'Severity', 'Level']), 'def': r.choice(['Definition', 'Description', 'Impact']),
           'resp': r.choice(['First response', 'Response time', 'Response']),
           'resol': r.choice(['Target resolution', 'Resolution', 'Fix or workaround']),
           'upd': r.choice(['Updates', 'Update interval'])}
    cols = [{'align': 'l', 'wrap': c == 'def', 'w': 3 if c == 'def' else 1} if c in ('prio', 'def') else
            {'align': r.choice(['l', 'c', 'r']), 'wrap': False, 'w': 1} for c in pcols]
    unit = r.choice(['long', 'short'])

    def dur(h):
        if unit == 'short':
            if h < 1:
                return '%d min' % int(h * 60)
            return '%dh' % h if h < 48 else '%dd' % (h // 24)
        if h < 1:
            return '%d minutes' % int(h * 60)
        if h < 48:
            return '%d hour%s' % (h, 's' if h != 1 else '')
        return '%d business days' % (h // 24)
    body = []
    planlist = [('Standard', 1.0), ('Premium', 0.5)] if plans else [('', 1.0)]
    for pi, (pl, f) in enumerate(planlist):
        if pl:
            body.append(Row([('%s plan' % pl, len(cols))], kind='group', gap=pi > 0, bold=True))
        for i, (code, name, defi) in enumerate(PRIOS):
            base = [1, 4, 8, 24][i] * f
            resp = max(1, int(base)) if base >= 1 else base
            vals = {'prio': {'code': code, 'name': name, 'both': '%s %s' % (code, name)}[lab],
                    'def': defi, 'resp': dur(resp), 'resol': dur(int([4, 24, 72, 240][i] * f)),
                    'upd': dur([1, 4, 24, 72][i])}
            body.append(Row([vals[c] for c in pcols]))
    d.table(style_table(r, cols, [hdr[c] for c in pcols], body))
    if r.random() < 0.7:
        d.head(r.choice(['Support hours', 'How to reach us', 'Channels']))
        ch = [('Phone', r.choice(['24/7 for P1', 'Mon to Fri 08:00 to 18:00', 'Weekdays 9am to 5pm'])),
              ('Email', r.choice(['Mon to Fri 08:00 to 18:00', 'Weekdays 9am to 6pm', 'Any time, answered in hours'])),
              ('Portal', '24/7'), ('Live chat', r.choice(['Mon to Fri 09:00 to 17:00', 'Business days only'])),
              ('Named engineer', r.choice(['Premium plan only', 'Business hours']))]
        r.shuffle(ch)
        ch = ch[:r.randint(2, 5)]
        three = r.random() < 0.5
        cols2 = [{'align': 'l', 'wrap': False}, {'align': 'l', 'wrap': False}]
        hdr2 = ['Channel', 'Hours']
        if three:
            cols2.append({'align': 'l', 'wrap': False})
            hdr2.append(r.choice(['Languages', 'Cover']))
        rows = [Row([a, b] + ([r.choice(['English', 'English, French', 'English, German', 'All plans'])] if three else [])) for a, b in ch]
        d.table(style_table(r, cols2, hdr2 if r.random() < 0.7 else None, rows, width=r.choice(['natural', 'natural', 'full'])))
    if r.random() < 0.6:
        d.head(r.choice(['Service credits', 'Availability credits']))
        crow = [('99.9% or above', 'None'), ('99.0% to 99.9%', '5%'), ('98.0% to 99.0%', '10%'), ('Below 98.0%', '25%')]
        rows = [Row([a, b]) for a, b in crow]
        d.table(style_table(r, [{'align': 'l', 'wrap': False}, {'align': r.choice(['r', 'c', 'l']), 'wrap': False}],
                            [r.choice(['Monthly availability', 'Uptime in month']), r.choice(['Credit', 'Credit of monthly fee'])],
                            rows, width='natural'))
    if r.random() < 0.6:
        d.para(r.choice([
            'Targets do not apply to faults caused by the customer network, third-party products or changes made without our agreement.',
            'Credits are the only remedy for missed availability targets and must be claimed within 30 days of the end of the month.']))


RATE_GROUPS = {
    'Consulting': ['Principal consultant', 'Senior consultant', 'Consultant', 'Business analyst', 'Project manager'],
    'Technical': ['Solution architect', 'Integration developer', 'Data migration specialist', 'Test analyst'],
    'Training': ['Trainer, on site', 'Trainer, remote', 'Course materials per delegate'],
    'Support': ['Extended support engineer', 'Out of hours call-out', 'Health check'],
}


def k_ratecard(r, d):
    cur = Cur(r)
    sup = r.choice(SUPPLIERS)
    media = r.random() < 0.3
    yr = r.choice([2025, 2026])
    if media:
        mag = r.choice(['Harbour Life Magazine', 'The County Trader', 'Northern Business Review', 'Trade Counter Weekly'])
        d.title('%s Advertising Rates %d' % (mag, yr) if r.random() < 0.5 else 'Advertising Rate Card')
    else:
        d.title(r.choice(['Professional Services Rate Card', 'Rate Card %d' % yr, 'Day Rates for Services']))
    df = date_fmt(r)
    if r.random() < 0.5:
        acm = person(r)
        d.blocks([{'title': r.choice(['Valid', 'Validity', 'Terms']),
                   'lines': ['From ' + df(1, r.randint(1, 4), yr), 'To ' + df(r.randint(28, 30), r.randint(9, 12), yr)] +
                   (['Ref RC-%d-%02d' % (yr, r.randint(1, 20))] if r.random() < 0.5 else [])},
                  {'title': r.choice(['Contact', 'Bookings']),
                   'lines': [acm, email(acm, domain(sup)), phone(r, cur.sym == '$')]}])
    elif r.random() < 0.5:
        d.subtitle('Valid from %s' % df(1, r.randint(1, 4), yr))
    if r.random() < 0.5:
        d.para(r.choice([
            'Rates below are per person and exclude VAT and expenses. A day is seven and a half hours on site or remote.',
            'All prices are net. Bookings of ten days or more in one order receive the volume rate shown in the last column.',
            'These rates apply to new orders placed in the period shown and replace any earlier rate card.']))
    if media:
        fmts = [('Full page', '210 x 297 mm'), ('Half page', '186 x 130 mm'), ('Quarter page', '90 x 130 mm'),
                ('Eighth page', '90 x 63 mm'), ('Inside front cover', '210 x 297 mm'), ('Back cover', '210 x 297 mm'),
                ('Classified line', 'per line')]
        r.shuffle(fmts)
        fmts = fmts[:r.randint(4, 7)]
        nins = r.choice([1, 2, 3])
        header = ['Placement', 'Size'] + ['1 issue', '3 issues', '6 issues'][:nins]
        if r.random() < 0.3:
            header = ['Placement'] + header[2:]
        cols = [{'align': 'l', 'wrap': False}] + [{'align': 'l' if h == 'Size' else r.choice(['r', 'r', 'c']), 'wrap': False}
                                                  for h in header[1:]]
        rows = []
        for name, size in fmts:
            base = r.randint(80, 2400)
            vals = [cur(base * (1 - 0.08 * k)) for k in range(nins)]
            rows.append(Row([name] + ([size] if 'Size' in header else []) + vals))
        d.table(style_table(r, cols, header, rows))
    else:
        ncol = r.choice([2, 2, 3, 3, 4, 5])
        opts = [r.choice(['Day rate', 'Per day', 'Daily']), r.choice(['Hourly', 'Per hour', 'Hourly rate']),
                r.choice(['Volume rate', '10+ days']), r.choice(['Minimum', 'Min. booking'])]
        header = [r.choice(['Role', 'Service', 'Resource'])] + opts[:ncol - 1]
        cols = [{'align': 'l', 'wrap': False}] + [{'align': r.choice(['r', 'r', 'c']), 'wrap': False} for _ in header[1:]]
        cols[-1]['align'] = 'l' if header[-1] in ('Minimum', 'Min. booking') else cols[-1]['align']
        groups = list(RATE_GROUPS)
        r.shuffle(groups)
        groups = groups[:r.randint(2, 4)]
        grouped = r.random() < 0.75
        rows = []
        for gi, g in enumerate(groups):
            if grouped:
                rows.append(Row([(g, len(cols))], kind='group', gap=gi > 0 and r.random() < 0.7, bold=True))
            for role in RATE_GROUPS[g][:r.randint(2, len(RATE_GROUPS[g]))]:
                day = r.randint(45, 160) * 10
                vals = [cur(day), cur(day / 7.5), cur(day * 0.9), r.choice(['Half day', '1 day', '2 hours', '5 days'])]
                row = Row([role] + vals[:ncol - 1])
                if not grouped and gi > 0 and rows and rows[-1].kind == 'row' and not any(x.gap for x in rows[-3:]):
                    row.gap = True
                rows.append(row)
            if not grouped and gi < len(groups) - 1:
                rows[-1].gap = rows[-1].gap
        d.table(style_table(r, cols, header, rows))
    if r.random() < 0.7:
        d.small(r.choice(['Travel is charged at cost. Mileage is charged at the rate published by the tax authority.',
                          'Cancellations with less than five working days notice are charged at half the day rate.',
                          'Artwork must be supplied as press-ready PDF seven days before the copy date.' if media else
                          'Work outside 08:00 to 18:00 on weekdays is charged at one and a half times the hourly rate.']))


ESC_WHEN = ['Case not acknowledged within the response target', 'No update for two working days',
            'Fix date missed or at risk', 'Repeated fault after a fix', 'Invoice dispute not settled in 30 days',
            'Major outage or security incident', 'Contract or commercial concern', 'Delivery delayed over a week']
ESC_ROLES = [['Support engineer', 'Support desk'], ['Support team lead', 'Customer success manager'],
             ['Head of support', 'Account director'], ['Director of customer operations', 'Chief operating officer']]


def k_escalation(r, d):
    co = r.choice(COMPANIES)
    sup = r.choice(SUPPLIERS)
    us = r.random() < 0.5
    dom = domain(sup)
    d.title(r.choice(['Escalation Matrix', 'Escalation Path', 'Account Contacts and Escalation']))
    if r.random() < 0.6:
        d.subtitle('%s account' % co)
    d.para(r.choice([
        'If a case or order is not moving as agreed, escalate one level at a time. Give the case number and what has been tried so far.',
        'Use this matrix when the normal support route has not resolved an issue. Each level will answer within one working day.',
        'Please keep this page with your contract papers. We will send a new copy when names change.']))
    nlev = r.randint(3, 4)
    names = people(r, nlev + 5)
    opts = ['role', 'phone', 'email', 'when']
    r.shuffle(opts)
    keep = opts[:r.randint(1, 4)]
    order = ['level', 'name'] + [c for c in ['role', 'phone', 'email', 'when'] if c in keep]
    if len(order) > 5 and 'email' in order and r.random() < 0.6:
        order.remove('email')
    hdr = {'level': r.choice(['Level', 'Stage', 'Step']), 'name': r.choice(['Contact', 'Name', 'Who']),
           'role': r.choice(['Role', 'Title', 'Position']), 'phone': r.choice(['Phone', 'Telephone', 'Direct line']),
           'email': 'Email', 'when': r.choice(['When to escalate', 'Escalate when', 'Use for'])}
    cols = [{'align': r.choice(['l', 'c']), 'wrap': False}] + [
        {'align': 'l', 'wrap': c in ('when',) or (c == 'role' and r.random() < 0.3), 'w': 3 if c == 'when' else 1}
        for c in order[1:]]
    levstyle = r.choice(['num', 'word', 'L'])
    rows = []
    for i in range(nlev):
        nm = names[i]
        vals = {'level': {'num': str(i + 1), 'word': ['First', 'Second', 'Third', 'Fourth'][i], 'L': 'L%d' % (i + 1)}[levstyle],
                'name': nm, 'role': r.choice(ESC_ROLES[i]), 'phone': phone(r, us), 'email': email(nm, dom),
                'when': ESC_WHEN[r.randrange(len(ESC_WHEN))]}
        rows.append(Row([vals[c] for c in order]))
    d.table(style_table(r, cols, [hdr[c] for c in order], rows))
    if r.random() < 0.75:
        d.head(r.choice(['Your account team', 'Account team', 'Who does what']))
        roles = ['Account manager', 'Customer success manager', 'Solutions engineer', 'Billing contact',
                 'Renewals specialist', 'Executive sponsor', 'Support desk']
        r.shuffle(roles)
        n = r.randint(3, 5)
        three = r.random() < 0.55
        third = r.choice(['Based in', 'Covers', 'Hours'])
        cols2 = [{'align': 'l', 'wrap': False}, {'align': 'l', 'wrap': False}]
        if three:
            cols2.append({'align': 'l', 'wrap': False})
        rows = []
        roles_first = r.random() < 0.4
        for k in range(n):
            nm = names[nlev + k]
            a, b = (roles[k], nm) if roles_first else (nm, roles[k])
            extra = {'Based in': r.choice([t for t, _ in (TOWNS_US if us else TOWNS_UK)]),
                     'Covers': r.choice(['Orders and quotes', 'Technical questions', 'Invoices and credit',
                                         'Contract renewals', 'Training', 'All matters']),
                     'Hours': r.choice(['Mon to Fri', 'Mon to Thu', '24/7', 'Weekdays'])}[third]
            rows.append(Row([a, b] + ([extra] if three else [])))
        hdr2 = (['Role', 'Name'] if roles_first else ['Name', 'Role']) + ([third] if three else [])
        d.table(style_table(r, cols2, hdr2 if r.random() < 0.7 else None, rows, width=r.choice(['natural', 'full'])))
    if r.random() < 0.4:
        d.small('Out of hours, call the support desk on %s and ask for the duty manager.' % phone(r, us))


TASKS = ['Discovery workshop', 'Quote preparation', 'Site visit and survey', 'Product demo',
         'Contract review call', 'Pipeline review', 'Travel to client', 'Proposal writing',
         'Training session', 'Internal team meeting', 'Follow-up calls', 'CRM data clean-up',
         'Trade show stand', 'Account planning', 'Support escalation call', 'Tender questions']


def k_timesheet(r, d):
    df = date_fmt(r)
    m = r.randint(1, 12)
    start = r.randint(1, 14)
    start += (7 - datetime.date(2025, m, start).weekday()) % 7
    emp = person(r)
    mgr = person(r)
    while mgr.split()[1] == emp.split()[1]:
        mgr = person(r)
    d.title(r.choice(['Weekly Timesheet', 'Timesheet', 'Time Record']))
    lines1 = ['Employee: ' + emp, 'Staff no. %d' % r.randint(1000, 9999) if r.random() < 0.5 else 'ID: E%05d' % r.randint(100, 99999),
              'Team: ' + r.choice(['Field Sales North', 'Inside Sales', 'Key Accounts', 'Channel Sales', 'Pre-sales'])]
    lines2 = ['Week starting: ' + df(start, m), 'Approver: ' + mgr,
              'Cost centre: ' + r.choice(['CC-410', 'SAL-22', 'CC-118', 'KA-07'])]
    if r.random() < 0.7:
        d.blocks([{'title': None, 'lines': lines1[:r.choice([2, 3])]}, {'title': None, 'lines': lines2[:r.choice([2, 3])]}])
    else:
        d.blocks([{'title': 'Employee', 'lines': [emp, lines1[1], lines1[2][6:]]},
                  {'title': 'Period', 'lines': ['Week starting ' + df(start, m), 'Approver ' + mgr]}])
    opts = ['day', 'client', 'bill']
    keep = [o for o in opts if r.random() < 0.6]
    order = ['date'] + (['day'] if 'day' in keep else []) + (['client'] if 'client' in keep else []) + ['task', 'hours'] + \
        (['bill'] if 'bill' in keep else [])
    hdr = {'date': 'Date', 'day': 'Day', 'client': r.choice(['Client', 'Account', 'Customer']),
           'task': r.choice(['Task', 'Activity', 'Description']), 'hours': 'Hours',
           'bill': r.choice(['Billable', 'Chargeable'])}
    cols = [{'align': 'l', 'wrap': c == 'task' and r.random() < 0.4, 'w': 2} if c not in ('hours', 'bill') else
            {'align': 'r' if c == 'hours' else r.choice(['c', 'l']), 'wrap': False} for c in order]
    subtotals = r.random() < 0.5
    sub_lab, sub_rule, sub_bold = r.choice(['day', 'for', 'sub']), r.choice(['single', None]), r.random() < 0.5
    byday = subtotals or r.random() < 0.4
    rows = []
    total = 0.0
    for di in range(5):
        n = r.randint(1, 3)
        sub = 0.0
        for k in range(n):
            h = r.choice([0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4])
            sub += h
            dd = start + di
            vals = {'date': df(dd, m) if (k == 0 or not byday) else '', 'day': DAYS[di] if (k == 0 or not byday) else '',
                    'client': r.choice(COMPANIES + ['Internal']), 'task': r.choice(TASKS), 'hours': '%.1f' % h,
                    'bill': r.choice(['Yes', 'Yes', 'No'])}
            row = Row([vals[c] for c in order])
            if k == 0 and di > 0 and byday and not subtotals:
                row.gap = r.random() < 0.6
            rows.append(row)
        total += sub
        if subtotals:
            lab = {'day': 'Day total', 'for': 'Total for ' + DAYS[di], 'sub': 'Subtotal'}[sub_lab]
            pre = order.index('hours')
            cells = [(lab, pre)] + ['%.1f' % sub] + [''] * (len(order) - pre - 1)
            rows.append(Row(cells, kind='sub', rule=sub_rule, bold=sub_bold))
    pre = order.index('hours')
    rows.append(Row([(r.choice(['Total hours', 'Week total', 'Total']), pre), '%.1f' % total] + [''] * (len(order) - pre - 1),
                    kind='total', rule=r.choice(['single', 'double']), bold=True, gap=r.random() < 0.3))
    d.table(style_table(r, cols, [hdr[c] for c in order], rows))
    if r.random() < 0.6:
        d.para(r.choice(['I confirm that the hours above are a true record of the time I worked this week.',
                         'Please submit by Monday noon. Late timesheets delay commission and expense payments.']))
    if r.random() < 0.6:
        d.lines(['Signed: %s' % emp.split()[0] + ' ' + emp.split()[1], 'Approved: %s' % mgr][:r.choice([1, 2])])


EXP_CATS = {'Travel': [('Rail fare', ['LNER', 'Avanti West Coast', 'Amtrak', 'GWR']),
                       ('Taxi to client site', ['City Cabs', 'Uber', 'Yellow Cab Co.']),
                       ('Mileage, %d miles', ['Own car']), ('Parking', ['NCP', 'City Parking'])],
            'Accommodation': [('Hotel, one night', ['Premier Inn', 'Hampton Inn', 'Travelodge', 'Holiday Inn'])],
            'Meals': [('Dinner with client', ['The Anchor', 'Bella Italia', 'Olive Tree']),
                      ('Lunch', ['Pret A Manger', 'Station Cafe']), ('Breakfast', ['Hotel restaurant'])],
            'Other': [('Printing of proposals', ['Print Hub']), ('Trade show pass', ['Expo Events Ltd']),
                      ('Mobile data', ['Vodafone'])]}


def k_expenses(r, d):
    cur = Cur(r)
    df = date_fmt(r)
    m = r.randint(1, 12)
    emp = person(r)
    d.title(r.choice(['Expense Report', 'Expense Claim', 'Travel and Expense Claim']))
    co = r.choice(COMPANIES)
    if r.random() < 0.7:
        d.blocks([{'title': r.choice(['Claimant', 'Employee', None]),
                   'lines': [emp, r.choice(['Account Executive', 'Sales Engineer', 'Regional Sales Manager', 'Key Account Manager']),
                             'Employee no. %d' % r.randint(10000, 99999)][:r.choice([2, 3])]},
                  {'title': r.choice(['Trip', 'Purpose', None]),
                   'lines': ['Visit to ' + co, '%s to %s' % (df(r.randint(1, 9), m), df(r.randint(10, 20), m)),
                             'Cost centre ' + r.choice(['4100', '4120', 'S-210'])][:r.choice([2, 3])]}])
    else:
        d.subtitle('%s, %s' % (emp, df(r.randint(1, 28), m)))
    opts = ['cat', 'merchant', 'receipt']
    keep = [o for o in opts if r.random() < 0.55]
    order = ['date'] + [c for c in ['cat', 'merchant'] if c in keep] + ['desc', 'amount'] + (['receipt'] if 'receipt' in keep else [])
    hdr = {'date': 'Date', 'cat': 'Category', 'merchant': r.choice(['Merchant', 'Supplier', 'Vendor']),
           'desc': r.choice(['Description', 'Details', 'Item']), 'amount': r.choice(['Amount', 'Cost', 'Total']),
           'receipt': r.choice(['Receipt', 'Rcpt'])}
    cols = [{'align': 'l', 'wrap': c == 'desc' and r.random() < 0.4, 'w': 2} if c not in ('amount', 'receipt') else
            {'align': 'r' if c == 'amount' else 'c', 'wrap': False} for c in order]
    grouped = 'cat' not in order and r.random() < 0.7 or r.random() < 0.3
    cats = list(EXP_CATS)
    r.shuffle(cats)
    cats = cats[:r.randint(2, 4)]
    rows = []
    total = 0.0
    subs, sub_lab, sub_rule = r.random() < 0.6, r.random() < 0.5, r.choice(['single', None])
    for ci, c in enumerate(cats):
        items = []
        for _ in range(r.randint(1, 3)):
            what, shops = r.choice(EXP_CATS[c])
            if '%d' in what:
                mi = r.randint(20, 180)
                what = what % mi
                amt = mi * 0.45
            else:
                amt = r.randint(400, 18000) / 100.0
            items.append((r.randint(1, 27), what, r.choice(shops), amt))
        items.sort()
        sub = 0.0
        if grouped:
            rows.append(Row([(c, len(order))], kind='group', bold=True, gap=ci > 0 and r.random() < 0.6))
        for day, what, shop, amt in items:
            sub += amt
            vals = {'date': df(day, m), 'cat': c, 'merchant': shop, 'desc': what, 'amount': cur(amt),
                    'receipt': r.choice(['Yes', 'Yes', 'Yes', 'No'])}
            rows.append(Row([vals[k] for k in order]))
        total += sub
        if grouped and subs:
            pre = order.index('amount')
            rows.append(Row([('Subtotal' if sub_lab else c + ' total', pre), cur(sub)] + [''] * (len(order) - pre - 1),
                            kind='sub', rule=sub_rule))
    pre = order.index('amount')
    tail = [''] * (len(order) - pre - 1)
    rows.append(Row([(r.choice(['Total claimed', 'Total']), pre), cur(total)] + tail, kind='total', bold=True,
                    rule=r.choice(['single', 'double']), gap=r.random() < 0.3))
    if r.random() < 0.5:
        adv = r.choice([50, 100, 150, 200])
        rows.append(Row([('Less advance', pre), cur(adv)] + tail, kind='total'))
        rows.append(Row([(r.choice(['Amount due', 'Balance payable']), pre), cur(total - adv)] + tail, kind='total', bold=True, rule='single'))
    d.table(style_table(r, cols, [hdr[k] for k in order], rows))
    d.para(r.choice(['I certify that these expenses were incurred on company business and that receipts are attached.',
                     'Claims must be made within 60 days. Items without a receipt over the limit in the travel policy will not be paid.',
                     'Mileage is paid at 45p a mile for the first 10,000 business miles in the tax year.']))
    if r.random() < 0.5:
        d.lines(['Approved by: %s' % person(r), 'Paid with payroll: ' + MONTHS[m % 12]][:r.choice([1, 2])])


PRODUCTS = [('Clearpath CRM Professional', 'per user'), ('Clearpath CRM Enterprise', 'per user'),
            ('Quote Builder add-on', 'per user'), ('Analytics Pack', 'per org'), ('Premium Support', 'per org'),
            ('Sandbox environment', 'each'), ('Extra storage 50 GB', 'each'), ('E-signature bundle', 'per 500'),
            ('Call Recorder licence', 'per user'), ('Field Service Mobile', 'per user'), ('API access tier 2', 'per org')]


def k_renewal(r, d):
    cur = Cur(r)
    df = date_fmt(r)
    co = r.choice(COMPANIES)
    sup = r.choice(SUPPLIERS)
    us = cur.sym == '$'
    d.title(r.choice(['Renewal Notice', 'Subscription Renewal', 'Notice of Renewal']))
    m = r.randint(1, 12)
    y = r.choice([2025, 2026])
    ren = df(r.randint(1, 28), m, y)
    am = person(r)
    contact = person(r)
    b1 = {'title': r.choice([None, 'Customer', 'To']), 'lines': [co] + (['Attn: ' + contact] if r.random() < 0.5 else []) + address(r, us)}
    b2 = {'title': r.choice([None, 'Details']),
          'lines': ['Account no. %s%d' % (r.choice(['AC', 'C-', '']), r.randint(10000, 99999)),
                    'Notice date: ' + df(r.randint(1, 28), (m - 3) % 12 + 1, y - (1 if m <= 3 else 0)),
                    'Renewal date: ' + ren, 'Account manager: ' + am][:r.choice([3, 4])]}
    d.blocks([b1, b2])
    d.para(r.choice([
        'Your subscription is due to renew on %s. Unless you tell us otherwise, the products below will renew for a further term at the prices shown.' % ren,
        'Thank you for being a customer. The following subscriptions reach the end of their term on %s and will renew automatically.' % ren,
        'This notice confirms the renewal of your subscriptions. Prices include the yearly uplift set out in your agreement.']))
    opts = ['term', 'qty', 'date', 'unit']
    keep = [o for o in opts if r.random() < 0.5]
    order = ['prod'] + [c for c in ['term', 'qty', 'unit', 'date'] if c in keep] + ['price']
    hdr = {'prod': r.choice(['Product', 'Subscription', 'Item']), 'term': 'Term', 'qty': r.choice(['Qty', 'Users', 'Quantity']),
           'unit': r.choice(['Unit price', 'Price each']), 'date': r.choice(['Renews on', 'Ends', 'New end date']),
           'price': r.choice(['Annual price', 'Amount', 'Price'])}
    cols = [{'align': 'l', 'wrap': r.random() < 0.3, 'w': 2}] + [
        {'align': 'r' if c in ('qty', 'unit', 'price') else r.choice(['l', 'c']), 'wrap': False} for c in order[1:]]
    prods = PRODUCTS[:]
    r.shuffle(prods)
    rows = []
    total = 0.0
    for p, per in prods[:r.randint(2, 6)]:
        q = r.choice([1, 5, 10, 25, 40, 120]) if per == 'per user' else 1
        u = r.randint(8, 90) * (12 if r.random() < 0.5 else 1) + r.choice([0, 0.5])
        amt = q * u
        total += amt
        vals = {'prod': p, 'term': r.choice(['12 months', '12 months', '24 months', '36 months']), 'qty': str(q),
                'unit': cur(u), 'date': df(r.randint(1, 28), m, y + 1), 'price': cur(amt)}
        rows.append(Row([vals[c] for c in order]))
    pre = len(order) - 1
    if r.random() < 0.5 and cur.sym == '£':
        rows.append(Row([('Subtotal', pre), cur(total)], kind='sub', rule='single'))
        rows.append(Row([('VAT at 20%', pre), cur(total * 0.2)], kind='sub'))
        total *= 1.2
    rows.append(Row([(r.choice(['Total', 'Total due', 'Renewal total']), pre), cur(total)], kind='total', bold=True,
                    rule=r.choice(['single', 'double', None]), gap=r.random() < 0.4))
    d.table(style_table(r, cols, [hdr[c] for c in order], rows))
    if r.random() < 0.6:
        d.head(r.choice(['Your options', 'What to do next']))
        opts = [('Renew as shown', 'No action needed. We will send the invoice 30 days before the renewal date.'),
                ('Change users', 'Tell your account manager the new number before the renewal date.'),
                ('Cancel', 'Give written notice at least 60 days before the renewal date.'),
                ('Pay by card', 'Use the payment link on your invoice or call our billing team.')]
        r.shuffle(opts)
        rows = [Row([a, b]) for a, b in opts[:r.randint(2, 4)]]
        d.table(style_table(r, [{'align': 'l', 'wrap': False}, {'align': 'l', 'wrap': True, 'w': 3}],
                            None if r.random() < 0.5 else ['Option', 'What to do'], rows))
    d.para(r.choice(['Questions about this notice? Reply to this email or call us on %s.' % phone(r, us),
                     'Please quote your account number on all payments and letters.']))


FEATURES = {
    'Core': ['Contact and company records', 'Deal pipeline', 'Email sync', 'Mobile app', 'Custom fields'],
    'Sales tools': ['Quotes and proposals', 'Product catalogue', 'Sales forecasting', 'Territory management',
                    'Call recording'],
    'Reporting': ['Standard reports', 'Custom dashboards', 'Scheduled report emails', 'Data export'],
    'Security and admin': ['Single sign-on', 'Audit log', 'Role permissions', 'Data residency choice'],
    'Support': ['Help centre and community', 'Email support', 'Phone support', 'Named success manager'],
}
AVAIL = ['Included', 'Included', 'Add-on', 'Not included', 'Up to 5', 'Up to 20', 'Unlimited', 'Basic', 'Advanced',
         'Business hours', '24/7', 'Read only', 'Limited', 'Yes', 'No']


def k_features(r, d):
    prod = r.choice(['Clearpath CRM', 'Pellucid Cloud Phone', 'Vantage Desk', 'Norvale Insights', 'Brackley Books'])
    d.title(r.choice(['%s Plans and Features' % prod, 'What is in each plan', '%s Feature Availability' % prod]))
    if r.random() < 0.6:
        d.para(r.choice([
            'All plans are billed per user per month on an annual contract. You can move up a plan at any time.',
            'The table shows what each plan includes. Add-ons can be bought separately on any plan that lists them.',
            'Features marked as add-on are priced on the current price list and can be trialled free for 30 days.']))
    two = r.random() < 0.3
    if two:
        header = [r.choice(['Feature', 'Capability']), r.choice(['Availability', 'Available on', 'Plans'])]
        vals = ['All plans', 'Business and Enterprise', 'Enterprise only', 'Add-on on all plans', 'Business and above',
                'Not available on Starter']
        cols = [{'align': 'l', 'wrap': False}, {'align': 'l', 'wrap': False}]
    else:
        plans = r.choice([['Starter', 'Business', 'Enterprise'], ['Essentials', 'Pro'], ['Basic', 'Team', 'Business', 'Enterprise'],
                          ['Lite', 'Standard', 'Premium']])
        header = [r.choice(['Feature', '', 'Capability'])] + plans
        cols = [{'align': 'l', 'wrap': False}] + [{'align': r.choice(['c', 'c', 'l']), 'wrap': False} for _ in plans]
    areas = list(FEATURES)
    r.shuffle(areas)
    areas = areas[:r.randint(2, 4)]
    grouped = r.random() < 0.75
    rows = []
    if not two and r.random() < 0.5:
        sym = r.choice(['$', '£'])
        rows.append(Row([r.choice(['Price per user per month', 'Monthly price'])] +
                        [sym + str(p) if k < len(header) - 2 or r.random() < 0.5 else 'Contact us'
                         for k, p in enumerate(sorted(r.sample(range(8, 99), len(header) - 1)))], bold=True))
    for ai, a in enumerate(areas):
        if grouped:
            rows.append(Row([(a, len(cols))], kind='group', bold=True, gap=(ai > 0 or bool(rows)) and r.random() < 0.7))
        fs = FEATURES[a][:]
        r.shuffle(fs)
        for fi, f in enumerate(fs[:r.randint(2, len(fs))]):
            if two:
                rows.append(Row([f, r.choice(vals)]))
            else:
                lvl = sorted(r.randint(0, 3) for _ in range(len(header) - 1))
                ladder = r.choice([['Not included', 'Add-on', 'Included', 'Included'], ['No', 'Basic', 'Advanced', 'Advanced'],
                                   ['Not included', 'Up to 5', 'Up to 20', 'Unlimited'], ['Email', 'Email', 'Phone', '24/7 phone']])
                row = Row([f] + [ladder[x] for x in lvl])
                if not grouped and fi == 0 and ai > 0:
                    row.gap = True
                rows.append(row)
    d.table(style_table(r, cols, header, rows))
    if r.random() < 0.6:
        d.small(r.choice(['Prices exclude tax. Discounts apply for 50 users or more.',
                          'Up to means the number of users, dashboards or recordings a month, as the row says.',
                          'Plans and features may change. The order form in force on the date of signing applies.']))


def k_rota(r, d):
    df = date_fmt(r)
    y = r.choice([2025, 2026])
    team = r.choice(['Inside Sales', 'Customer Support', 'Showroom', 'Key Accounts', 'Trade Counter'])
    d.title(r.choice(['%s Cover Rota' % team, 'On-call Rota', '%s Staffing Schedule' % team, 'Duty Rota']))
    m0 = r.randint(1, 10)
    nmon = r.choice([1, 2, 2, 3])
    if r.random() < 0.5:
        d.subtitle('%s to %s %d' % (MONTHS[m0 - 1], MONTHS[m0 + nmon - 2], y) if nmon > 1 else '%s %d' % (MONTHS[m0 - 1], y))
    if r.random() < 0.7:
        d.para(r.choice([
            'The primary person answers the shared line and inbox for the whole week. The backup covers breaks and takes over if the primary is off sick.',
            'Swaps are fine if both people agree and the team lead is told by email before the start of the week.',
            'Please check your weeks now. Cover for annual leave must be arranged before the rota is published to customers.']))
    staff = people(r, r.randint(4, 7))
    unit = r.choice(['week', 'day'])
    opts = ['region', 'hours', 'phone']
    r.shuffle(opts)
    extra = opts[:r.choice([0, 0, 1, 1, 2])]
    order = ['when', 'primary'] + (['backup'] if r.random() < 0.8 else []) + extra
    hdr = {'when': 'Week of' if unit == 'week' else r.choice(['Date', 'Day']),
           'primary': r.choice(['Primary', 'On call', 'Lead', 'Rostered']),
           'backup': r.choice(['Backup', 'Cover', 'Second']), 'region': r.choice(['Region', 'Desk', 'Site']),
           'hours': 'Hours', 'phone': r.choice(['Duty phone', 'Line'])}
    cols = [{'align': 'l', 'wrap': False}] + [{'align': r.choice(['l', 'l', 'c']), 'wrap': False} for _ in order[1:]]
    grouped = nmon > 1 and r.random() < 0.6
    separate = nmon > 1 and not grouped and r.random() < 0.5
    closed = r.choice(['Office closed', 'Bank holiday, no cover', 'Closed for stocktake', 'Public holiday'])
    span_closed = r.random() < 0.6
    wd_prefix = r.random() < 0.5
    sections = []
    for k in range(nmon):
        m = m0 + k
        rows = []
        if grouped:
            rows.append(Row([('%s %d' % (MONTHS[m - 1], y), len(cols))], kind='group', bold=True, gap=k > 0))
        days = list(range(1 + r.randint(0, 4), 29, 7)) if unit == 'week' else \
            [dd for dd in range(1, 29) if datetime.date(y, m, dd).weekday() < 5][:r.randint(6, 10)]
        hol = r.choice(days) if r.random() < 0.5 else None
        for di, dd in enumerate(days):
            when = df(dd, m, y)
            if unit == 'day' and wd_prefix:
                when = '%s %s' % (datetime.date(y, m, dd).strftime('%a'), when)
            if dd == hol:
                rows.append(Row([when, (closed, len(cols) - 1)] if span_closed else [when, closed] + [''] * (len(cols) - 2)))
                continue
            a, b = r.sample(staff, 2)
            vals = {'when': when, 'primary': a, 'backup': b,
                    'region': r.choice(['North', 'South', 'Midlands', 'Scotland', 'London', 'Online']),
                    'hours': r.choice(['08:00 to 16:00', '09:00 to 17:30', '10:00 to 18:00', '07:30 to 15:30']),
                    'phone': 'ext. %d' % r.randint(200, 499)}
            rows.append(Row([vals[c] for c in order]))
        sections.append(('%s %d' % (MONTHS[m - 1], y), rows))
    header = [hdr[c] for c in order]
    if separate:
        for lab, rows in sections:
            d.head(lab)
            d.table(style_table(r, cols, header, rows))
    else:
        d.table(style_table(r, cols, header if r.random() < 0.9 else None, [x for _, rows in sections for x in rows]))
    if r.random() < 0.6:
        lead = person(r)
        d.lines([r.choice(['Team lead: ', 'Rota owner: ']) + lead,
                 'Out of hours escalation: %s' % phone(r, r.random() < 0.5)][:r.choice([1, 2])])
    if r.random() < 0.5:
        d.small(r.choice(['Rota published on the first working day of each month.',
                          'Hours are local time. Lunch is taken when the backup is at their desk.']))


KINDS = {'agenda': k_agenda, 'rota': k_rota, 'onboarding': k_onboarding, 'sla': k_sla, 'rates': k_ratecard,
         'escalation': k_escalation, 'hours': k_timesheet, 'claims': k_expenses, 'notices': k_renewal,
         'features': k_features}
# The names four kinds were first drawn under, which their seeds keep so that their pages stay the
# same; they answer to others so that no two scripts' kinds share a name.
SEEDED_AS = {'rates': 'ratecard', 'hours': 'timesheet', 'claims': 'expenses', 'notices': 'renewal'}


# --------------------------------------------------------------------------------------------
# Makers

def run(cmd, cwd, **kw):
    p = subprocess.run(cmd, cwd=cwd, capture_output=True, **kw)
    if p.returncode != 0:
        raise RuntimeError('%s failed: %s %s' % (cmd[0], p.stdout[-2000:], p.stderr[-2000:]))
    return p


# ---- WeasyPrint

def make_weasy(doc, pdf):
    import weasyprint
    r = doc.rng
    fam = r.choice(['DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Condensed', 'Latin Modern Roman', 'Latin Modern Sans',
                    'DejaVu Sans'])
    e = html.escape
    css = ['@page { size: %s; margin: %.1fcm; }' % ('A4' if doc.page == 'a4' else 'Letter', doc.margin),
           'body { font-family: "%s"; font-size: %dpt; line-height: %.2f; }' % (fam, doc.size, r.choice([1.2, 1.3, 1.4])),
           'h1 { font-size: %.1fem; margin: 0 0 .4em 0; }' % r.choice([1.4, 1.6, 1.8]),
           'h2 { font-size: 1.15em; margin: 1.1em 0 .4em 0; }',
           '.sub { color: #555; margin: 0 0 1em 0; }', '.small { font-size: .85em; color: #333; }',
           'p { margin: %s; text-align: %s; }' % ('0 0 .7em 0' if doc.parskip else '0', 'justify' if doc.justify else 'left'),
           'table { border-collapse: collapse; margin: .6em 0 1em 0; }',
           'td, th { vertical-align: top; }', '.blocks { margin: .5em 0 1.2em 0; }', '.blocks b { display: block; }']
    out = []
    tno = 0
    for el in doc.els:
        k = el[0]
        if k == 'title':
            out.append('<h1>%s</h1>' % e(el[1]))
        elif k == 'subtitle':
            out.append('<p class="sub">%s</p>' % e(el[1]))
        elif k == 'head':
            out.append('<h2>%s</h2>' % e(el[1]))
        elif k == 'para':
            out.append('<p>%s</p>' % e(el[1]))
        elif k == 'small':
            out.append('<p class="small">%s</p>' % e(el[1]))
        elif k == 'lines':
            out.append('<p>%s</p>' % '<br>'.join(e(l) for l in el[1]))
        elif k == 'space':
            out.append('<div style="height:1em"></div>')
        elif k == 'blocks':
            out.append(weasy_blocks(r, el[1], e))
        elif k == 'table':
            tno += 1
            out.append(weasy_table(r, el[1], e, 't%d' % tno, css, doc.size, (21.0 if doc.page == 'a4' else 21.59) - 2 * doc.margin))
    src = '<!DOCTYPE html><html><head><meta charset="utf-8"><style>%s</style></head><body>%s</body></html>' % (
        '\n'.join(css), '\n'.join(out))
    weasyprint.HTML(string=src).write_pdf(pdf)
    return src


def weasy_blocks(r, bl, e):
    how = r.choice(['flex', 'flex', 'table', 'rows', 'float', 'inline'])

    def body(b):
        ls = ([('<b>%s</b>' % e(b['title']))] if b.get('title') else []) + [e(l) for l in b['lines']]
        return '<br>'.join(ls).replace('<b>', '<strong>').replace('</b>', '</strong>')
    if how == 'flex':
        gap = r.choice(['2em', '4em', '6em'])
        jc = r.choice(['flex-start', 'space-between'])
        return '<div class="blocks" style="display:flex; justify-content:%s">%s</div>' % (
            jc, ''.join('<div style="margin-right:%s">%s</div>' % (gap, body(b)) for b in bl))
    if how == 'inline':
        w = 100 // len(bl) - 3
        return '<div class="blocks">%s</div>' % ''.join(
            '<div style="display:inline-block; vertical-align:top; width:%d%%">%s</div>' % (w, body(b)) for b in bl)
    if how == 'float':
        w = 100 // len(bl) - 2
        return '<div class="blocks">%s<div style="clear:both"></div></div>' % ''.join(
            '<div style="float:left; width:%d%%">%s</div>' % (w, body(b)) for b in bl)
    if how == 'table':
        return '<table class="blocks" style="width:%s"><tr>%s</tr></table>' % (
            r.choice(['100%', 'auto']), ''.join('<td style="padding:0 3em 0 0">%s</td>' % body(b) for b in bl))
    # one table row for each line, the blocks side by side in columns
    cols = [([('<strong>%s</strong>' % e(b['title']))] if b.get('title') else []) + [e(l) for l in b['lines']] for b in bl]
    n = max(len(c) for c in cols)
    trs = []
    for i in range(n):
        trs.append('<tr>%s</tr>' % ''.join('<td style="padding:0 4em 1px 0">%s</td>' % (c[i] if i < len(c) else '') for c in cols))
    return '<table class="blocks">%s</table>' % ''.join(trs)


def weasy_table(r, t, e, tid, css, size, avail):
    al = {'l': 'left', 'r': 'right', 'c': 'center'}
    pad = {'compact': '1px 6px', 'normal': '3px 8px', 'airy': '6px 12px'}[t.pad]
    css.append('#%s td, #%s th { padding: %s; }' % (tid, tid, pad))
    css.append('#%s { width: %s; %s %s }' % (tid, '100%' if t.width == 'full' else 'auto',
                                            'margin-left:auto; margin-right:auto;' if t.place == 'center' else '',
                                            'font-size: .9em;' if t.small else ''))
    for i, c in enumerate(t.cols):
        css.append('#%s td.c%d { text-align: %s; %s }' % (tid, i, al[c['align']], '' if c.get('wrap') else 'white-space: nowrap;'))
    wcols = [i for i, c in enumerate(t.cols) if c.get('wrap')]
    if t.width != 'full':
        ws, _ = table_widths(t, size, avail)
        for i in wcols:
            css.append('#%s td.c%d { width: %.1fcm; }' % (tid, i, ws[i]))
    th_align = t.head_align
    rule = t.rules
    if rule == 'grid':
        css.append('#%s td, #%s th { border: 0.6pt solid #777; }' % (tid, tid))
    elif rule == 'box':
        css.append('#%s { border: 1pt solid #333; } #%s thead th { border-bottom: 1pt solid #333; }' % (tid, tid))
    elif rule == 'booktabs':
        css.append('#%s { border-top: 1.2pt solid #000; border-bottom: 1.2pt solid #000; } #%s thead th { border-bottom: 0.6pt solid #000; }' % (tid, tid))
    elif rule == 'header':
        css.append('#%s thead th { border-bottom: 1pt solid #444; }' % tid)
    elif rule == 'lines':
        css.append('#%s tr { border-bottom: 0.5pt solid #aaa; }' % tid)
    if t.head_bg:
        css.append('#%s thead th { background: #e4e8ee; }' % tid)
    if t.zebra:
        css.append('#%s tbody tr.z { background: #f2f2f2; }' % tid)
    if t.head_gap:
        css.append('#%s thead th { padding-bottom: %dpt; }' % (tid, 3 + t.head_gap))
    css.append('#%s th { font-weight: %s; }' % (tid, 'bold' if t.head_bold else 'normal'))
    rows = []
    if t.header:
        ths = []
        col = 0
        for i, h in enumerate(t.header):
            a = al[th_align or t.cols[i]['align']]
            ths.append('<th style="text-align:%s">%s</th>' % (a, e(h)))
        rows.append('<thead><tr>%s</tr></thead>' % ''.join(ths))
    body = []
    z = 0
    for row in t.rows:
        tds = []
        col = 0
        st = []
        if row.gap:
            st.append('padding-top:%s' % r.choice(['8pt', '10pt', '12pt']))
        if row.rule == 'single':
            st.append('border-top:0.8pt solid #333')
        elif row.rule == 'double':
            st.append('border-top:2.4pt double #333')
        for text, span in row.cells:
            cls = 'c%d' % col
            a = t.cols[col]['align'] if span == 1 else row.span_align
            a = al.get(a, a)
            inner = e(text)
            if row.bold or row.kind == 'group':
                inner = '<strong>%s</strong>' % inner
            tds.append('<td class="%s" %s style="text-align:%s;%s">%s</td>' % (
                cls, ('colspan="%d"' % span) if span > 1 else '', a, ';'.join(st), inner))
            col += span
        zc = ''
        if row.kind == 'row':
            z += 1
            zc = ' class="z"' if z % 2 == 0 else ''
        else:
            z = 0
        body.append('<tr%s>%s</tr>' % (zc, ''.join(tds)))
    rows.append('<tbody>%s</tbody>' % ''.join(body))
    return '<table id="%s">%s</table>' % (tid, ''.join(rows))


# ---- ReportLab

def make_reportlab(doc, pdf):
    from reportlab.lib.pagesizes import A4, letter
    from reportlab.lib.units import cm
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.enums import TA_LEFT, TA_JUSTIFY
    from reportlab.lib import colors
    from reportlab.platypus import SimpleDocTemplate, Paragraph, Spacer, Table, TableStyle
    from reportlab.pdfbase.pdfmetrics import stringWidth, registerFont, registerFontFamily
    from reportlab.pdfbase.ttfonts import TTFont
    r = doc.rng
    famname = r.choice(['Helvetica', 'Helvetica', 'Times', 'DejaVu'])
    if famname == 'DejaVu':
        dj = '/usr/share/fonts/truetype/dejavu/'
        registerFont(TTFont('DejaVuSans', dj + 'DejaVuSans.ttf'))
        registerFont(TTFont('DejaVuSans-Bold', dj + 'DejaVuSans-Bold.ttf'))
        registerFontFamily('DejaVuSans', normal='DejaVuSans', bold='DejaVuSans-Bold', italic='DejaVuSans', boldItalic='DejaVuSans-Bold')
        F, FB = 'DejaVuSans', 'DejaVuSans-Bold'
    elif famname == 'Times':
        F, FB = 'Times-Roman', 'Times-Bold'
    else:
        F, FB = 'Helvetica', 'Helvetica-Bold'
    sz = doc.size
    lead = sz * 1.25
    ps = A4 if doc.page == 'a4' else letter
    m = doc.margin * cm
    avail = ps[0] - 2 * m
    body = ParagraphStyle('b', fontName=F, fontSize=sz, leading=lead, spaceAfter=lead * 0.6 if doc.parskip else 2,
                          alignment=TA_JUSTIFY if doc.justify else TA_LEFT)
    h1 = ParagraphStyle('h1', fontName=FB, fontSize=sz * 1.6, leading=sz * 2, spaceAfter=sz * 0.5)
    h2 = ParagraphStyle('h2', fontName=FB, fontSize=sz * 1.15, leading=sz * 1.5, spaceBefore=sz, spaceAfter=sz * 0.4)
    sub = ParagraphStyle('sub', parent=body, textColor=colors.HexColor('#555555'), spaceAfter=sz)
    small = ParagraphStyle('sm', parent=body, fontSize=sz - 1.5, leading=(sz - 1.5) * 1.25)

    def x(s):
        return html.escape(s, quote=False)
    story = []
    for el in doc.els:
        k = el[0]
        if k == 'title':
            story.append(Paragraph(x(el[1]), h1))
        elif k == 'subtitle':
            story.append(Paragraph(x(el[1]), sub))
        elif k == 'head':
            story.append(Paragraph(x(el[1]), h2))
        elif k == 'para':
            story.append(Paragraph(x(el[1]), body))
        elif k == 'small':
            story.append(Paragraph(x(el[1]), small))
        elif k == 'lines':
            story.append(Paragraph('<br/>'.join(x(l) for l in el[1]), body))
        elif k == 'space':
            story.append(Spacer(1, lead))
        elif k == 'blocks':
            bl = el[1]
            how = r.choice(['cells', 'cells', 'rows'])
            bst = ParagraphStyle('bl', parent=body, alignment=TA_LEFT, spaceAfter=0)

            def lines_of(b, bold=True):
                return ([('<b>%s</b>' % x(b['title'])) if bold else x(b['title'])] if b.get('title') else []) + [x(l) for l in b['lines']]
            if how == 'cells':
                need = [max(stringWidth(html.unescape(l.replace('<b>', '').replace('</b>', '')), FB if l.startswith('<b>') else F, sz)
                            for l in lines_of(b)) + 8 for b in bl]
                if r.random() < 0.5 and sum(need) < avail:
                    ws = [avail / len(bl)] * len(bl) if max(need) < avail / len(bl) else need
                else:
                    gap = r.choice([18, 36, 60])
                    ws = [x + gap for x in need]
                    if sum(ws) > avail:
                        ws = need
                tb = Table([[Paragraph('<br/>'.join(lines_of(b)), bst) for b in bl]], colWidths=ws, hAlign='LEFT')
                tb.setStyle(TableStyle([('VALIGN', (0, 0), (-1, -1), 'TOP'), ('LEFTPADDING', (0, 0), (-1, -1), 0)]))
            else:
                cols = [lines_of(b, False) for b in bl]
                n = max(len(c) for c in cols)
                data = [[(c[i] if i < len(c) else '') for c in cols] for i in range(n)]
                data = [[html.unescape(v) for v in row] for row in data]
                tb = Table(data, hAlign='LEFT', colWidths=[avail / len(bl)] * len(bl) if r.random() < 0.5 else None)
                st = [('FONT', (0, 0), (-1, -1), F, sz), ('LEFTPADDING', (0, 0), (-1, -1), 0),
                      ('TOPPADDING', (0, 0), (-1, -1), 0), ('BOTTOMPADDING', (0, 0), (-1, -1), 1),
                      ('RIGHTPADDING', (0, 0), (-1, -1), r.choice([12, 30, 50]))]
                for ci, b in enumerate(bl):
                    if b.get('title'):
                        st.append(('FONT', (ci, 0), (ci, 0), FB, sz))
                tb.setStyle(TableStyle(st))
            story.append(tb)
            story.append(Spacer(1, lead))
        elif k == 'table':
            story.append(rl_table(r, el[1], F, FB, sz, avail, body, x, stringWidth))
            story.append(Spacer(1, lead * 0.8))
    SimpleDocTemplate(pdf, pagesize=ps, leftMargin=m, rightMargin=m, topMargin=m, bottomMargin=m,
                      title=doc.els[0][1] if doc.els else '').build(story)


def rl_table(r, t, F, FB, sz, avail, body, x, stringWidth):
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.enums import TA_LEFT, TA_RIGHT, TA_CENTER
    from reportlab.lib import colors
    from reportlab.lib.units import cm
    from reportlab.platypus import Paragraph, Table, TableStyle
    tsz = sz - 1 if t.small else sz
    padx = {'compact': 3, 'normal': 6, 'airy': 10}[t.pad]
    pady = {'compact': 1, 'normal': 3, 'airy': 6}[t.pad]
    al = {'l': TA_LEFT, 'r': TA_RIGHT, 'c': TA_CENTER}
    AL = {'l': 'LEFT', 'r': 'RIGHT', 'c': 'CENTER'}
    n = len(t.cols)
    # column widths from the widest unspanned cell; wrapping columns share what is left
    widths = [0.0] * n
    for ri, cells in enumerate(([t.header] if t.header else []) + [rw.cells for rw in t.rows]):
        col = 0
        for c in cells:
            text, span = c if isinstance(c, tuple) else (c, 1)
            if span == 1 and not t.cols[col].get('wrap'):
                f = FB if (ri == 0 and t.header and t.head_bold) else F
                widths[col] = max(widths[col], stringWidth(text, f, tsz) + 2 * padx + 2)
            col += span
    wc = [i for i, c in enumerate(t.cols) if c.get('wrap')]
    fixed = sum(widths[i] for i in range(n) if i not in wc)
    if wc:
        left = avail - fixed
        tw = sum(t.cols[i].get('w', 1) for i in wc)
        for i in wc:
            share = left * t.cols[i].get('w', 1) / tw
            widths[i] = share if t.width == 'full' else min(share, (4 + 1.5 * t.cols[i].get('w', 1)) * cm)
    elif t.width == 'full' and fixed < avail:
        extra = (avail - fixed) / n
        widths = [w + extra for w in widths]
    ps = {}
    for a in 'lrc':
        ps[a] = ParagraphStyle('c' + a, fontName=F, fontSize=tsz, leading=tsz * 1.2, alignment=al[a])
        ps[a + 'b'] = ParagraphStyle('c' + a + 'b', fontName=FB, fontSize=tsz, leading=tsz * 1.2, alignment=al[a])
    data, st = [], [('FONT', (0, 0), (-1, -1), F, tsz), ('VALIGN', (0, 0), (-1, -1), 'TOP'),
                    ('LEFTPADDING', (0, 0), (-1, -1), padx), ('RIGHTPADDING', (0, 0), (-1, -1), padx),
                    ('TOPPADDING', (0, 0), (-1, -1), pady), ('BOTTOMPADDING', (0, 0), (-1, -1), pady)]
    for i, c in enumerate(t.cols):
        st.append(('ALIGN', (i, 0), (i, -1), AL[c['align']]))
    ri = 0
    if t.header:
        hrow = []
        for i, h in enumerate(t.header):
            a = t.head_align or t.cols[i]['align']
            if t.cols[i].get('wrap'):
                hrow.append(Paragraph(x(h), ps[a + ('b' if t.head_bold else '')]))
            else:
                hrow.append(h)
            st.append(('ALIGN', (i, 0), (i, 0), AL[a]))
        data.append(hrow)
        if t.head_bold:
            st.append(('FONT', (0, 0), (-1, 0), FB, tsz))
        if t.head_bg:
            st.append(('BACKGROUND', (0, 0), (-1, 0), colors.HexColor('#e4e8ee')))
        if t.head_gap:
            st.append(('BOTTOMPADDING', (0, 0), (-1, 0), pady + t.head_gap))
        ri = 1
    z = 0
    for rw in t.rows:
        row = []
        col = 0
        bold = rw.bold or rw.kind == 'group'
        for text, span in rw.cells:
            c = t.cols[col]
            if span > 1:
                st.append(('SPAN', (col, ri), (col + span - 1, ri)))
                st.append(('ALIGN', (col, ri), (col, ri), AL[rw.span_align]))
                row.append(text)
                row.extend([''] * (span - 1))
            elif c.get('wrap'):
                row.append(Paragraph(x(text), ps[c['align'] + ('b' if bold else '')]))
            else:
                row.append(text)
            col += span
        if bold:
            st.append(('FONT', (0, ri), (-1, ri), FB, tsz))
        if rw.gap:
            st.append(('TOPPADDING', (0, ri), (-1, ri), pady + r.choice([6, 8, 10])))
        if rw.rule == 'single':
            st.append(('LINEABOVE', (0, ri), (-1, ri), 0.8, colors.black))
        elif rw.rule == 'double':
            st.append(('LINEABOVE', (0, ri), (-1, ri), 0.8, colors.black, None, None, 2, 2))
        if rw.kind == 'row':
            z += 1
            if t.zebra and z % 2 == 0:
                st.append(('BACKGROUND', (0, ri), (-1, ri), colors.HexColor('#f0f0f0')))
        else:
            z = 0
        data.append(row)
        ri += 1
    if t.rules == 'grid':
        st.append(('GRID', (0, 0), (-1, -1), 0.5, colors.grey))
    elif t.rules == 'box':
        st.append(('BOX', (0, 0), (-1, -1), 1, colors.black))
        if t.header:
            st.append(('LINEBELOW', (0, 0), (-1, 0), 1, colors.black))
    elif t.rules == 'booktabs':
        st += [('LINEABOVE', (0, 0), (-1, 0), 1.2, colors.black), ('LINEBELOW', (0, -1), (-1, -1), 1.2, colors.black)]
        if t.header:
            st.append(('LINEBELOW', (0, 0), (-1, 0), 0.6, colors.black))
    elif t.rules == 'header' and t.header:
        st.append(('LINEBELOW', (0, 0), (-1, 0), 1, colors.HexColor('#444444')))
    elif t.rules == 'lines':
        st.append(('LINEBELOW', (0, 0), (-1, -1), 0.4, colors.HexColor('#aaaaaa')))
    tb = Table(data, colWidths=widths, hAlign='CENTER' if t.place == 'center' else 'LEFT', repeatRows=1 if t.header else 0)
    tb.setStyle(TableStyle(st))
    return tb


# ---- groff

def groff_esc(s):
    out = []
    for ch in s.replace('\\', '\\e'):
        o = ord(ch)
        if ch == '–':
            out.append('\\[en]')
        elif ch == '—':
            out.append('\\[em]')
        elif o > 126:
            out.append('\\[u%04X]' % o)
        else:
            out.append(ch)
    s = ''.join(out)
    if s[:1] in ('.', "'"):
        s = '\\&' + s
    return s


def make_groff(doc, pdf):
    r = doc.rng
    fam = r.choice(['T', 'T', 'H', 'H'])
    pw = 8.27 if doc.page == 'a4' else 8.5
    mi = doc.margin / 2.54
    ll = pw - 2 * mi
    L = ['.nr PS %d' % doc.size, '.nr VS %d' % round(doc.size * 1.22), '.nr PO %.2fi' % mi, '.nr LL %.2fi' % ll,
         '.nr HM %.2fi' % (mi * 0.8), '.nr FM %.2fi' % (mi * 0.8), '.nr HY 0', '.nr PI 0' if r.random() < 0.6 else '.nr PI 2n',
         '.nr PD %s' % ('0.5v' if doc.parskip else '0'), '.ds CH', '.fam %s' % fam, '.nh', '.hy 0', '.LP']
    if not doc.justify:
        L.append('.ad l')
    pp = '.LP' if r.random() < 0.6 else '.PP'
    for el in doc.els:
        k = el[0]
        if k == 'title':
            if r.random() < 0.5:
                L += ['.LP', '.ps +6', '.vs +6', '\\fB%s\\fP' % groff_esc(el[1]), '.ps', '.vs', '.sp 0.5']
            else:
                L += ['.LP', '.nr PS +5', '.nr VS +5', '.LP', '\\fB%s\\fP' % groff_esc(el[1]), '.nr PS -5', '.nr VS -5', '.LP', '.sp 0.3']
        elif k == 'subtitle':
            L += ['.LP', '\\fI%s\\fP' % groff_esc(el[1]), '.sp 0.5']
        elif k == 'head':
            L += ['.SH', groff_esc(el[1]), '.LP'] if r.random() < 0.7 else ['.LP', '.sp 0.6', '\\fB%s\\fP' % groff_esc(el[1]), '.sp 0.2']
        elif k == 'para':
            L += [pp, groff_esc(el[1])]
        elif k == 'small':
            L += ['.LP', '.ps -1', groff_esc(el[1]), '.ps']
        elif k == 'lines':
            L += ['.LP', '.nf'] + [groff_esc(l) for l in el[1]] + ['.fi']
        elif k == 'space':
            L += ['.sp']
        elif k == 'blocks':
            L += groff_blocks(r, el[1], ll)
        elif k == 'table':
            L += groff_table(r, el[1], ll, doc.size)
    src = '\n'.join(L) + '\n'
    with tempfile.TemporaryDirectory() as tmp:
        open(os.path.join(tmp, 'p.ms'), 'w').write(src)
        p = run(['groff', '-t', '-ms', '-Tpdf', '-dpaper=%s' % doc.page, '-P-p%s' % doc.page, 'p.ms'], tmp)
        open(pdf, 'wb').write(p.stdout)
    return src


def groff_blocks(r, bl, ll):
    how = r.choice(['tbl', 'tbl', 'mkrt', 'rows'])

    def lines_of(b):
        return (['\\fB%s\\fP' % groff_esc(b['title'])] if b.get('title') else []) + [groff_esc(l) for l in b['lines']]
    L = ['.sp 0.5']
    if how == 'mkrt' and len(bl) == 2:
        a, b = lines_of(bl[0]), lines_of(bl[1])
        ind = r.choice([ll / 2, ll * 0.55, ll * 0.6])
        L += ['.LP', '.mk a', '.nf'] + a + ['.fi', '.mk b', '.sp |\\nau', '.in %.2fi' % ind, '.nf'] + b + ['.fi', '.in 0']
        if len(a) > len(b):
            L.append('.sp |\\nbu')
        L.append('.sp 0.5')
        return L
    if how == 'rows':
        cols = [lines_of(b) for b in bl]
        n = max(len(c) for c in cols)
        L += ['.TS', 'tab(|)%s;' % (' expand' if r.random() < 0.5 else ''), ' '.join(['l'] * len(bl)) + '.']
        for i in range(n):
            L.append('|'.join(c[i] if i < len(c) else '' for c in cols))
        L += ['.TE']
        return L
    w = ll / len(bl) - 0.3
    L += ['.TS', 'tab(|);', ' '.join('lw(%.2fi)' % w for _ in bl) + '.']
    L.append('|'.join('T{\n' + '\n.br\n'.join(lines_of(b)) + '\nT}' for b in bl))
    L.append('.TE')
    return L


def groff_table(r, t, ll, size):
    n = len(t.cols)
    opts = ['tab(|)']
    if t.width == 'full':
        opts.append('expand')
    elif t.place == 'center':
        opts.append('center')
    box = {'grid': 'allbox', 'box': 'box'}.get(t.rules)
    if box:
        opts.append(box)
    if t.rules == 'booktabs' and r.random() < 0.3:
        opts.append('doublebox' if r.random() < 0.3 else 'box')
        rules = 'boxed'
    else:
        rules = t.rules
    sep = {'compact': 2, 'normal': 3, 'airy': 5}[t.pad]
    ws_cm, _ = table_widths(t, size, ll * 2.54)

    def fmt(i, letter, bold=False):
        c = t.cols[i]
        s = letter
        if bold:
            s += 'b'
        if c.get('wrap'):
            s += 'w(%.2fi)' % (ws_cm[i] / 2.54 - 0.05)
        if i < n - 1:
            s += str(sep)
        return s

    def cell(i, text, span=1):
        if span == 1 and t.cols[i].get('wrap'):
            return 'T{\n%s\nT}' % groff_esc(text)
        e = groff_esc(text)
        return e if e else '\\&'
    L = ['.sp 0.3', '.TS', ' '.join(opts) + ';']
    fmts = []
    data = []

    def rowfmt(cells, kind, bold, a_span):
        parts = []
        col = 0
        for text, span in cells:
            if span > 1:
                a = a_span
                parts.append(fmt(col, a, bold) if not t.cols[col].get('wrap') else a + ('b' if bold else '') + str(sep))
                parts += ['s'] * (span - 1)
            else:
                parts.append(fmt(col, t.cols[col]['align'], bold))
            col += span
        return ' '.join(parts)
    if t.header:
        hf = []
        for i in range(n):
            a = t.head_align or t.cols[i]['align']
            hf.append(fmt(i, a, t.head_bold))
        fmts.append(' '.join(hf))
        data.append('|'.join(cell(i, h) for i, h in enumerate(t.header)))
        if rules in ('booktabs', 'header', 'box', 'boxed', 'lines'):
            fmts.append(None)
            data.append('_' if rules != 'boxed' else '=')
        if t.head_gap:
            fmts.append(None)
            data.append('.sp %.1fp' % t.head_gap)
    for ri, rw in enumerate(t.rows):
        bold = rw.bold or rw.kind == 'group'
        if rw.gap:
            fmts.append(None)
            data.append('.sp 0.5')
        if rw.rule == 'single':
            fmts.append(None)
            data.append('_')
        elif rw.rule == 'double':
            fmts.append(None)
            data.append('=')
        fmts.append(rowfmt(rw.cells, rw.kind, bold, rw.span_align))
        col = 0
        cs = []
        for text, span in rw.cells:
            # tbl takes no entry for the columns an 's' spans into
            cs.append(cell(col, text, span))
            col += span
        data.append('|'.join(cs))
        if rules == 'lines' and ri < len(t.rows) - 1:
            fmts.append(None)
            data.append('_')
    if rules == 'booktabs':
        fmts.append(None)
        data.append('_')
    # the format of each data line is given in sections; troff requests and rule lines take none
    first = True
    cur = None
    out = []
    for f, dline in zip(fmts, data):
        if f is None:
            out.append(dline)
            continue
        if first:
            L.append(f + '.')
            first = False
            cur = f
        elif f != cur:
            out += ['.T&', f + '.']
            cur = f
        out.append(dline)
    if first:
        L.append(' '.join('l' for _ in range(n)) + '.')
    if rules == 'booktabs' and t.header is None:
        out.insert(0, '_')
    L += out
    L += ['.TE', '.sp 0.3']
    return L


# ---- LaTeX

def tex_esc(s):
    rep = {'\\': r'\textbackslash{}', '&': r'\&', '%': r'\%', '$': r'\$', '#': r'\#', '_': r'\_', '{': r'\{', '}': r'\}',
           '~': r'\textasciitilde{}', '^': r'\textasciicircum{}'}
    return ''.join(rep.get(c, c) for c in s)


def make_latex(doc, pdf):
    r = doc.rng
    font = r.choice(['mathptmx', 'helvet', 'lmodern', 'mathpazo', 'charter'])
    # plain Computer Modern stays in OT1: its T1 (EC) fonts are only installed as bitmaps here
    pre = [r'\documentclass[%dpt]{article}' % max(10, min(12, doc.size)),
           r'\usepackage[T1]{fontenc}' if font != 'cm' else '', r'\usepackage[utf8]{inputenc}',
           r'\usepackage[%spaper,margin=%.1fcm]{geometry}' % (doc.page, doc.margin),
           r'\usepackage{array,booktabs,tabularx}', r'\usepackage[table]{xcolor}']
    if font == 'helvet':
        pre += [r'\usepackage[scaled=.92]{helvet}', r'\renewcommand\familydefault{\sfdefault}']
    elif font != 'cm':
        pre.append(r'\usepackage{%s}' % font)
    pre += [r'\pagestyle{empty}', r'\setlength\parindent{0pt}' if r.random() < 0.7 else r'\setlength\parindent{1em}',
            r'\setlength\parskip{%s}' % ('6pt plus 2pt' if doc.parskip else '0pt'),
            r'\hyphenpenalty=10000 \exhyphenpenalty=10000 \sloppy',
            r'\newcolumntype{L}[1]{>{\raggedright\arraybackslash}p{#1}}',
            r'\newcolumntype{Y}{>{\raggedright\arraybackslash}X}']
    B = []
    if not doc.justify:
        B.append(r'\raggedright')
    for el in doc.els:
        k = el[0]
        if k == 'title':
            B.append(r'{\%s\bfseries %s\par}\medskip' % (r.choice(['Large', 'LARGE', 'Huge']), tex_esc(el[1])))
        elif k == 'subtitle':
            B.append(r'{\itshape %s\par}\medskip' % tex_esc(el[1]))
        elif k == 'head':
            B.append(r.choice([r'\section*{%s}', r'\subsection*{%s}', r'\medskip{\large\bfseries %s\par}\smallskip'
                               ]) % tex_esc(el[1]))
        elif k == 'para':
            B.append(tex_esc(el[1]) + '\n')
        elif k == 'small':
            B.append(r'{\small %s\par}' % tex_esc(el[1]))
        elif k == 'lines':
            B.append(r'\\'.join(tex_esc(l) for l in el[1]) + '\n')
        elif k == 'space':
            B.append(r'\bigskip')
        elif k == 'blocks':
            B.append(latex_blocks(r, el[1]))
        elif k == 'table':
            B.append(latex_table(r, el[1], doc.size, (21.0 if doc.page == 'a4' else 21.59) - 2 * doc.margin))
    src = '\n'.join(x for x in pre if x) + '\n\\begin{document}\n' + '\n\n'.join(B) + '\n\\end{document}\n'
    with tempfile.TemporaryDirectory() as tmp:
        open(os.path.join(tmp, 'p.tex'), 'w').write(src)
        run(['pdflatex', '-interaction=batchmode', '-halt-on-error', '-no-shell-escape', 'p.tex'], tmp)
        shutil.copy(os.path.join(tmp, 'p.pdf'), pdf)
    return src


def latex_blocks(r, bl):
    how = r.choice(['minipage', 'minipage', 'rows', 'nested'])

    def lines_of(b, bold=True):
        return ([(r'\textbf{%s}' % tex_esc(b['title']))] if b.get('title') else []) + [tex_esc(l) for l in b['lines']]
    if how == 'minipage':
        fill = r.choice([r'\hfill', r'\hspace{1.5cm}'])
        w = (0.95 if fill == r'\hfill' else 0.75) / len(bl)
        return r'\par\medskip\noindent' + ('%\n' + fill + '\n').join(
            r'\begin{minipage}[t]{%.2f\linewidth}' % w + '\n' + '\\\\\n'.join(lines_of(b)) + '\n\\end{minipage}' for b in bl) + \
            '\n\\par\\bigskip\n'
    if how == 'rows':
        cols = [lines_of(b) for b in bl]
        n = max(len(c) for c in cols)
        gap = r.choice(['2cm', '3cm', '4cm'])
        spec = '@{}' + ('@{\\hspace{%s}}' % gap).join('l' for _ in bl) + '@{}'
        rows = [' & '.join(c[i] if i < len(c) else '' for c in cols) + r' \\' for i in range(n)]
        return '\\par\\medskip\\noindent\\begin{tabular}{%s}\n%s\n\\end{tabular}\\par\\bigskip\n' % (spec, '\n'.join(rows))
    inner = [r'\begin{tabular}[t]{@{}l@{}}' + '\\\\\n'.join(lines_of(b)) + r'\end{tabular}' for b in bl]
    return '\\par\\medskip\\noindent\\begin{tabular*}{\\linewidth}{@{}l@{\\extracolsep{\\fill}}%s@{}}\n%s\n\\end{tabular*}\\par\\bigskip\n' % (
        'l' * (len(bl) - 1), ' & '.join(inner))


def latex_table(r, t, size, avail):
    n = len(t.cols)
    ws, _ = table_widths(t, size, avail)
    rules = t.rules
    vbar = rules == 'grid'
    full = t.width == 'full'
    wc = [i for i, c in enumerate(t.cols) if c.get('wrap')]
    tw = sum(t.cols[i].get('w', 1) for i in wc) or 1
    specs = []
    for i, c in enumerate(t.cols):
        if c.get('wrap'):
            if full:
                specs.append('Y' if len(wc) == 1 else r'>{\hsize=%.2f\hsize\raggedright\arraybackslash}X' % (
                    c.get('w', 1) * len(wc) / tw))
            else:
                specs.append('L{%.1fcm}' % ws[i])
        else:
            specs.append(c['align'])
    if full and not wc and vbar:
        # ruled columns cannot stretch with \extracolsep; such a table keeps its natural width
        full = False
    if full and not wc:
        # a full-width table without wrapping text spreads its columns with stretched space
        spec = ('|' if vbar else '') + ('|' if vbar else '@{\\extracolsep{\\fill}}').join(specs) + ('|' if vbar else '')
        if not vbar:
            spec = '@{}' + spec + '@{}' if r.random() < 0.5 else spec
        head = r'\begin{tabular*}{\linewidth}{%s}' % spec
        tail = r'\end{tabular*}'
    else:
        spec = ('|' if vbar else '') + ('|' if vbar else '').join(specs) + ('|' if vbar else '')
        if full:
            head, tail = r'\begin{tabularx}{\linewidth}{%s}' % spec, r'\end{tabularx}'
        else:
            head, tail = r'\begin{tabular}{%s}' % spec, r'\end{tabular}'
    pad = {'compact': ('3pt', '1.0'), 'normal': ('6pt', '1.15'), 'airy': ('9pt', '1.4')}[t.pad]
    L = ['\\par\\medskip', r'\begingroup', r'\setlength\tabcolsep{%s}\renewcommand\arraystretch{%s}' % pad]
    if t.small:
        L.append(r'\small')
    if t.place == 'center' and not full:
        L.append(r'\centering')
    else:
        L.append(r'\noindent')
    if t.zebra:
        L.append(r'\rowcolors{%d}{gray!12}{white}' % (2 if t.header else 1))
    L.append(head)
    top = {'booktabs': r'\toprule', 'grid': r'\hline', 'box': r'\hline'}.get(rules, '')
    if top:
        L.append(top)

    def mc(span, a, text, first, last):
        if vbar or rules == 'box':
            a = ('|' if first and (vbar or rules == 'box') else '') + a + ('|' if vbar or (last and rules == 'box') else '')
        return r'\multicolumn{%d}{%s}{%s}' % (span, a, text)
    if t.header:
        cells = []
        for i, h in enumerate(t.header):
            tx = tex_esc(h)
            if t.head_bold and tx:
                tx = r'\textbf{%s}' % tx
            ha = t.head_align
            if ha and not t.cols[i].get('wrap') and ha != t.cols[i]['align']:
                tx = mc(1, ha, tx, i == 0, i == n - 1)
            cells.append(tx)
        pre = r'\rowcolor{gray!20}' if t.head_bg else ''
        L.append(pre + ' & '.join(cells) + (r' \\[%dpt]' % t.head_gap if t.head_gap else r' \\'))
        L.append({'booktabs': r'\midrule', 'grid': r'\hline', 'box': r'\hline', 'header': r'\hline',
                  'lines': r'\hline'}.get(rules, ''))
    for ri, rw in enumerate(t.rows):
        bold = rw.bold or rw.kind == 'group'
        pre = ''
        if rw.gap:
            pre += r'\addlinespace[%s]' % r.choice(['4pt', '6pt', '8pt']) if rules != 'grid' else ''
        if rw.rule == 'single':
            # a rule over the figures only, as set above a total, or over the full row
            if rw.kind in ('sub', 'total') and rules == 'booktabs' and r.random() < 0.5:
                pre += r'\cmidrule(l){%d-%d}' % (rw.cells[0][1] + 1 if rw.cells[0][1] < n else 1, n)
            elif rules != 'grid':
                pre += r'\midrule' if rules == 'booktabs' else r'\hline'
        elif rw.rule == 'double':
            pre += r'\hline\hline' if rules != 'grid' else r'\hline'
        cells = []
        col = 0
        for text, span in rw.cells:
            tx = tex_esc(text)
            if bold and tx:
                tx = r'\textbf{%s}' % tx
            if span > 1:
                cells.append(mc(span, rw.span_align, tx, col == 0, col + span == n))
            else:
                cells.append(tx)
            col += span
        L.append(pre + ' & '.join(cells) + r' \\')
        if rules == 'lines' and ri < len(t.rows) - 1:
            L.append(r'\hline')
    L.append({'booktabs': r'\bottomrule', 'grid': r'\hline', 'box': r'\hline'}.get(rules, ''))
    L.append(tail)
    L += [r'\endgroup', r'\par\medskip']
    return '\n'.join(x for x in L if x)


MAKE = {'weasyprint': make_weasy, 'reportlab': make_reportlab, 'groff': make_groff, 'latex': make_latex}


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in KINDS:
        sys.exit('usage: team-pages.py KIND SEED COUNT OUTDIR   (KIND: %s)' % ' '.join(sorted(KINDS)))
    kind, seed, count, outdir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.makedirs(outdir, exist_ok=True)
    seeded = SEEDED_AS.get(kind, kind)
    order = MAKERS[:]
    random.Random('%s-%d' % (seeded, seed)).shuffle(order)
    for i in range(count):
        maker = order[i % 4]
        for attempt in range(50):
            r = random.Random('%s-%d-%d-%d' % (seeded, seed, i, attempt))
            doc = Doc(r, maker)
            KINDS[kind](r, doc)
            tr = truth(doc)
            if check_truth(tr) and fits(doc):
                break
        base = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
        src = MAKE[maker](doc, base + '.pdf')
        if os.environ.get('KINDS_SRC') and src:
            open(base + '.src', 'w').write(src)
        with open(base + '.json', 'w') as f:
            json.dump(tr, f, indent=1, ensure_ascii=False)


if __name__ == '__main__':
    main()
