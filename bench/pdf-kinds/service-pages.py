#!/usr/bin/python3
"""Business pages a sales or customer team files, drawn at random from a seed.

    /usr/bin/python3 service-pages.py KIND SEED COUNT OUTDIR

  minutes    meeting minutes: details beside attendees, agenda items, decisions and actions
  rfq        a response to a request for quotation: blocks, a compliance matrix, pricing
  specsheet  a product spec sheet: features, a specification table by group, order codes
  returns    a returns authorisation: customer beside the return's details, items, instructions
  cases      a support case summary: case details, the problem, a dated timeline, next steps
  directory  a partner directory: partners by country with tier, town, specialisms and contact
  warranty   a warranty registration: owner beside the product, a cover grid, extended plans
  venue      a venue booking confirmation: organiser beside the booking, charges, terms

writes OUTDIR/KIND-SEED-NNN.pdf and KIND-SEED-NNN.json (the text that must read whole).
Each page is set by one of four makers (WeasyPrint, ReportLab, groff, LaTeX) in that
maker's usual way; the page content and the truth come from one model so they cannot drift.
"""
import json
import os
import random
import sys

sys.dont_write_bytecode = True  # no compiled page machinery left beside the scripts
import pagekit.model  # noqa: E402
from pagekit.model import *  # noqa: E402,F401,F403 (the model, the words, the style and the makers)

# ---------------------------------------------------------------- kinds

SENT_MIN = {
    'pipeline': [
        '{a} reported that the {region} pipeline stands at {money}, with {k} deals expected to close this quarter.',
        'The group reviewed the forecast for the quarter and agreed that two late stage deals carry more risk than the model shows.',
        '{a} noted that win rates against the main competitor have improved since the new demo script was introduced.',
        'Deals without a confirmed budget holder will be moved back to the qualification stage until the next review.',
        'Several opportunities in {town} have slipped because the customer is waiting for their own board approval.',
    ],
    'accounts': [
        '{a} gave an update on {cust}, where the renewal is due in {month} and usage has grown by {pct} over the year.',
        'The account team asked for support from product management ahead of the executive meeting in {town}.',
        '{cust} has raised concerns about response times on support cases and expects a written plan before renewal.',
        '{b} confirmed that the pilot with {cust} ended well and the customer wants a proposal for the full rollout.',
        'The group agreed that every key account should have a named executive sponsor by the end of {month}.',
    ],
    'pricing': [
        'Finance proposed new discount limits so that regional managers can approve deals up to {pct} without escalation.',
        '{a} explained that list prices will rise by {pct} from {month} to reflect higher freight and component costs.',
        'The group discussed whether existing customers should keep their current prices until their next renewal date.',
        'Several members felt that bundling installation into the price would make quotes easier to compare.',
    ],
    'events': [
        'The partner day in {town} is confirmed for {month} and {k} partners have registered so far.',
        '{b} proposed moving the spring webinar series to a monthly slot to avoid clashing with the trade show.',
        'Marketing will share the lead list from the exhibition within a week so that follow up calls can start quickly.',
        'The budget for customer events is fully committed until the end of the quarter.',
    ],
    'service': [
        '{a} reported that first response times improved to under {k} hours on average during the month.',
        'The backlog of open cases has fallen, but cases waiting on parts still take too long to close.',
        'The group agreed to publish a short guide for customers on what to include when they open a case.',
        '{b} asked for the escalation contacts to be reviewed because two managers have changed roles.',
    ],
}
TOPIC_TITLES = {'pipeline': ['Pipeline and forecast', 'Quarterly forecast review', 'Pipeline review'],
                'accounts': ['Key account updates', 'Strategic accounts', 'Account reviews'],
                'pricing': ['Pricing and discounts', 'Price review', 'Discount policy'],
                'events': ['Events and campaigns', 'Marketing activity', 'Partner events'],
                'service': ['Customer service report', 'Support performance', 'Service levels']}
DECISIONS = ['Approve the revised discount ceiling of {pct} for renewals above {money}',
             'Move the {region} webinar from {month} to the following month to avoid the trade show',
             'Adopt the new qualification checklist for all inbound leads from 1 {month}',
             'Pause outbound calling into the public sector until the framework award is confirmed',
             'Offer {cust} a six month pilot at list price with a break clause',
             'Hold current prices for existing customers until their next renewal date',
             'Assign a named executive sponsor to each of the top twenty accounts',
             'Fund two extra partner days in {town} from the events budget',
             'Include installation in all quotes for the {region} region as a single line',
             'Publish the customer guide to opening support cases on the website',
             'Replace the monthly pipeline call with a written report and a quarterly meeting',
             'Decline the request from {cust} for extended payment terms',
             'Extend the pilot with {cust} by eight weeks at no charge']
DEC_STATUS = ['Agreed', 'Approved', 'Deferred', 'Agreed with changes', 'Rejected', 'Noted']
ACTIONS = ['Circulate the updated forecast to regional leads', 'Book the site visit with {cust}',
           'Draft the pricing proposal for {cust} and share it for review', 'Confirm venue and catering for the partner day in {town}',
           'Update the discount approval workflow in the CRM', 'Send the renewal plan to {cust} before the executive meeting',
           'Prepare a summary of win rates by competitor for the next meeting', 'Review escalation contacts with the service managers',
           'Write the customer guide to opening support cases', 'Check freight costs with the logistics team',
           'Set up monthly check in calls with {cust}', 'Collect feedback from partners on the new price list',
           'Share the exhibition lead list with the inside sales team', 'Agree sponsor names for the top twenty accounts']
ACT_STATUS = ['Open', 'In progress', 'Done', 'Not started', 'Carried forward', 'Complete', 'On hold']
REGIONS = ['Northern', 'Southern', 'Midlands', 'Benelux', 'DACH', 'Nordic', 'West Coast', 'East Coast', 'Central', 'Iberia', 'Pacific']


def fill(R, t, ctx):
    vals = dict(ctx)
    vals.setdefault('pct', '%d%%' % R.choice([3, 4, 5, 6, 8, 10, 12, 15]))
    vals.setdefault('k', str(R.randint(3, 14)))
    vals.setdefault('month', R.choice(MONTHS))
    return t.format(**vals)


def ctx_for(R, S, people):
    cc = R.choice(list(COUNTRY))
    return {'a': R.choice(people), 'b': R.choice(people), 'cust': R.choice(CO_A) + ' ' + R.choice(CO_B),
            'region': R.choice(REGIONS), 'town': R.choice(COUNTRY[cc]['towns'])[0],
            'money': money_fmt(S, R.randint(80, 2400) * 1000.0).replace('.00', '')}


def build_minutes(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    co = company(R, cc)
    if R.random() < 0.35:
        masthead(D, R, cc, co)
    meeting = R.choice(['Sales Leadership Meeting', 'Key Account Review', 'Regional Sales Meeting', 'Customer Advisory Board',
                        'Commercial Review Board', 'Account Planning Workshop', 'Service and Sales Review'])
    d = workday(R, rand_date(R))
    people = [person(R) for _ in range(R.randint(5, 9))]
    while len(set(people)) < len(people):
        people = [person(R) for _ in range(len(people))]
    roles = ['Sales Director', 'Head of Customer Success', 'Regional Manager', 'Finance Business Partner', 'Key Account Manager',
             'Marketing Manager', 'Service Manager', 'Inside Sales Lead', 'Product Manager', 'Partner Manager']
    R.shuffle(roles)
    t = R.choice(['Minutes: %s' % meeting, '%s Minutes' % meeting, 'Minutes of the %s' % meeting, meeting])
    D.title(t, (weekday(d) + ' ' + pdate(S, d)) if R.random() < 0.4 else None)
    chair, sec = people[0], people[1]
    loc = R.choice(['Board Room, %s office' % R.choice(COUNTRY[cc]['towns'])[0], 'Video call', 'Meeting Room 3',
                    'Conference Suite B', 'Customer Centre, %s' % R.choice(COUNTRY[cc]['towns'])[0]])
    start = R.choice([9, 10, 11, 13, 14, 15])
    tm = '%02d:%02d to %02d:%02d' % (start, R.choice([0, 30]), start + R.choice([1, 2]), R.choice([0, 30]))
    present = people[:-R.randint(1, 2)]
    apologies = people[len(present):]
    mode = R.choice(['blocks', 'kv', 'table'])
    if mode == 'blocks':
        det = [caps(S, 'Meeting details', 'block_caps'), 'Date: ' + date_fmt(S, d), 'Time: ' + tm, 'Location: ' + loc,
               'Chair: ' + chair, 'Minutes: ' + sec]
        tag = R.choice(['initials', 'role'])
        pres = [caps(S, 'Present', 'block_caps')] + ['%s (%s)' % (p, initials(p) if tag == 'initials' else roles[i]) for i, p in enumerate(present)][:6]
        bl = [det, pres]
        if apologies and R.random() < 0.6:
            bl.append([caps(S, 'Apologies', 'block_caps')] + apologies)
        D.blocks(bl)
    elif mode == 'kv':
        D.kv([('Date', date_fmt(S, d)), ('Time', tm), ('Location', loc), ('Chair', chair), ('Minute taker', sec)],
             across=R.choice([1, 2]))
        D.p('Present: ' + ', '.join(present) + '.')
        if apologies:
            D.p('Apologies: ' + ', '.join(apologies) + '.')
    else:
        D.p('%s, %s, %s. Chair: %s.' % (weekday(d), pdate(S, d), tm.replace(' to ', ' until '), chair))
        D.h(caps(S, 'Attendance'))
        cols = [Col(caps(S, 'Name', 'th_caps')), Col(caps(S, 'Role', 'th_caps'), wrap=R.random() < 0.4)]
        if R.random() < 0.6:
            cols.append(Col(caps(S, 'Attendance', 'th_caps'), R.choice(['l', 'c'])))
        T = Table(cols)
        for i, p in enumerate(people):
            r = [p, roles[i % len(roles)]]
            if len(cols) == 3:
                r.append('Present' if p in present else 'Apologies')
            T.row(r)
        D.table(T)
    topics = R.sample(list(SENT_MIN), R.randint(2, 4))
    num = R.random() < 0.7
    for i, tp in enumerate(topics):
        D.h(caps(S, ('%d. ' % (i + 1) if num else '') + R.choice(TOPIC_TITLES[tp])))
        sents = R.sample(SENT_MIN[tp], R.randint(2, min(4, len(SENT_MIN[tp]))))
        ctx = ctx_for(R, S, present)
        if R.random() < 0.6 or len(sents) < 3:
            D.p(' '.join(fill(R, s, ctx) for s in sents))
        else:
            D.p(fill(R, sents[0], ctx))
            D.list([fill(R, s, ctx).rstrip('.') + R.choice(['.', '']) for s in sents[1:]], ordered=R.random() < 0.3)
    # decisions
    D.h(caps(S, R.choice(['Decisions', 'Decisions taken', 'Summary of decisions', 'Decision log'])))
    pool = [('ref', Col(caps(S, R.choice(['No.', 'Ref', '#', 'ID']), 'th_caps'), R.choice(['l', 'c']))),
            ('dec', Col(caps(S, 'Decision', 'th_caps'), 'l', wrap=True, weight=3)),
            ('owner', Col(caps(S, R.choice(['Owner', 'Lead', 'Responsible']), 'th_caps'))),
            ('item', Col(caps(S, R.choice(['Item', 'Agenda item']), 'th_caps'), 'c')),
            ('status', Col(caps(S, R.choice(['Status', 'Outcome']), 'th_caps'))),
            ('date', Col(caps(S, R.choice(['Effective', 'From', 'Review date']), 'th_caps'), R.choice(['l', 'r', 'c'])))]
    keys = ['dec'] + R.sample(['ref', 'owner', 'item', 'status', 'date'], R.randint(1, 4))
    order = [k for k, _ in pool if k in keys]
    cols = [dict(pool)[k] for k in order]
    T = Table(cols, header=R.random() < 0.92)
    nd = max(2, int(R.randint(3, 6) * scale))
    refpat = R.choice(['D%d', 'D%d', '%d', '%d.', 'DEC %02d'])
    for i, dt in enumerate(R.sample(DECISIONS, nd)):
        ctx = ctx_for(R, S, present)
        row = {'ref': refpat % (i + 1), 'dec': fill(R, dt, ctx), 'owner': R.choice(present),
               'item': str(R.randint(1, len(topics))), 'status': R.choice(DEC_STATUS),
               'date': date_fmt(S, add_days(d, R.randint(1, 60)))}
        T.row([row[k] for k in order])
    D.table(T)
    # actions
    D.h(caps(S, R.choice(['Actions', 'Action items', 'Actions arising', 'Action log'])))
    apool = [('act', Col(caps(S, 'Action', 'th_caps'), 'l', wrap=True, weight=3)),
             ('owner', Col(caps(S, R.choice(['Owner', 'Who', 'Assigned to']), 'th_caps'))),
             ('due', Col(caps(S, R.choice(['Due', 'Due date', 'By']), 'th_caps'), R.choice(['l', 'r', 'c']))),
             ('status', Col(caps(S, 'Status', 'th_caps'), R.choice(['l', 'c'])))]
    akeys = ['act'] + R.sample(['owner', 'due', 'status'], R.randint(1, 3))
    if R.random() < 0.3:
        apool.insert(0, ('no', Col(caps(S, 'No.', 'th_caps'), 'r')))
        akeys.append('no')
    aorder = [k for k, _ in apool if k in akeys]
    T = Table([dict(apool)[k] for k in aorder])
    short_owner = R.random() < 0.4
    for i, at in enumerate(R.sample(ACTIONS, max(2, int(R.randint(3, 7) * scale)))):
        ctx = ctx_for(R, S, present)
        o = R.choice(present)
        row = {'no': str(i + 1), 'act': fill(R, at, ctx), 'owner': initials(o) if short_owner else o,
               'due': date_fmt(S, add_days(d, R.randint(3, 45))), 'status': R.choice(ACT_STATUS)}
        T.row([row[k] for k in aorder])
    D.table(T)
    nxt = workday(R, add_days(d, R.choice([14, 21, 28, 35])))
    D.p(R.choice(['The next meeting will be held on %s at %s.', 'Next meeting: %s, %s.', 'The chair closed the meeting. The next meeting is on %s at %s.'])
        % (pdate(S, nxt), R.choice(['10:00', '14:00', '09:30', '11:00'])))
    if R.random() < 0.4:
        D.p(R.choice(['These minutes are confidential and for internal use only.',
                      'Please send corrections to the minute taker within five working days.',
                      'Minutes are approved at the following meeting.']), small=True, italic=R.random() < 0.5)


RFQ_REQ = {
    'Delivery and logistics': [
        ('The supplier shall deliver within ten working days of a confirmed order.', ['Compliant. Standard lead time is five working days from stock held in {town}.', 'Compliant for stocked items. Made to order items ship within fifteen working days.']),
        ('Deliveries must be made to each site between 08:00 and 16:00 on weekdays.', ['Compliant. Our own vans deliver to all listed sites within these hours.', 'Partially compliant. Sites outside the mainland receive deliveries by courier.']),
        ('Packaging must be recyclable and free of expanded polystyrene.', ['Compliant. All packaging is cardboard and paper based.', 'Compliant from {month}; the current foam inserts are being replaced.']),
        ('The supplier shall offer consolidated weekly deliveries on request.', ['Compliant at no extra charge.', 'Compliant. A small delivery charge applies to orders under {money}.']),
    ],
    'Quality and warranty': [
        ('All units must carry a minimum three year manufacturer warranty.', ['Compliant. Five years on parts and labour as standard.', 'Compliant. Three years standard, extendable to five years.']),
        ('The supplier must hold ISO 9001 and ISO 14001 certification.', ['Compliant. Certificates are attached in Annex B.', 'Partially compliant. ISO 14001 audit is booked for {month}.']),
        ('Faulty goods must be collected within five working days of notice.', ['Compliant. Collection is booked by our service desk within two days.', 'Compliant within mainland sites.']),
    ],
    'Service and support': [
        ('The supplier shall provide a named account manager and a monthly usage report.', ['Compliant. {a} will be the named account manager.', 'Compliant. Reports are sent on the first working day of each month.']),
        ('Training for up to forty staff must be included at no extra cost.', ['Compliant. Two half day sessions on site are included.', 'Alternative offered: online training for unlimited staff plus one site visit.']),
        ('Telephone support must be available from 08:00 to 18:00 on weekdays.', ['Compliant. Support hours are 07:30 to 19:00.', 'Compliant. Out of hours cover is available as an option.']),
    ],
    'Commercial': [
        ('Prices must be held fixed for the first twelve months of the contract.', ['Compliant. Prices are fixed for eighteen months.', 'Compliant, subject to the metal surcharge described in the notes.']),
        ('Invoices must quote the purchase order number and cost centre.', ['Compliant.', 'Compliant. Electronic invoicing is also supported.']),
        ('Payment terms of thirty days from the end of the month are required.', ['Compliant.', 'Not compliant. Our standard terms are thirty days from invoice date.']),
        ('The supplier shall accept the buyer standard terms and conditions.', ['Compliant with the exceptions listed in Annex C.', 'Compliant.']),
    ],
}
RFQ_ITEMS = [('Height adjustable desk, 1600 x 800', 180, 620), ('Task chair with lumbar support', 220, 310),
             ('Pedestal, three drawers, lockable', 180, 145), ('Monitor arm, dual', 120, 95), ('Meeting table, eight seats', 12, 1350),
             ('Acoustic screen, desk mounted', 90, 120), ('Delivery and installation', 1, 4800), ('Waste removal and recycling', 1, 650),
             ('Laptop docking station', 150, 185), ('Wireless headset', 150, 110), ('Label printer, desktop', 25, 260),
             ('Handheld barcode scanner', 40, 230)]


def comp_words(R):
    return R.choice([('Full', 'Partial', 'None', 'Alternative'), ('Yes', 'Partly', 'No', 'Alternative'),
                     ('Compliant', 'Partially compliant', 'Not compliant', 'Alternative offered'), ('C', 'PC', 'NC', 'A')])


def build_rfq(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    co = company(R, cc)
    bcc = R.choice([c for c in COUNTRY if c != cc])
    buyer = company(R, bcc)
    d = workday(R, rand_date(R))
    rfqno = 'RFQ %d %03d' % (d[0], R.randint(1, 400))
    me = person(R)
    if R.random() < 0.5:
        masthead(D, R, cc, co)
        D.title(R.choice(['Response to Request for Quotation', 'Quotation Response', 'RFQ Response']), rfqno if R.random() < 0.5 else None)
        det = [caps(S, R.choice(['Prepared for', 'Submitted to', 'Buyer']), 'block_caps'), buyer] + address(R, bcc, country=True)
        info = [caps(S, R.choice(['Response details', 'Quotation details', 'Reference']), 'block_caps'),
                'RFQ number: ' + rfqno, 'Submitted: ' + date_fmt(S, d), 'Valid until: ' + date_fmt(S, add_days(d, R.choice([30, 60, 90]))),
                'Contact: ' + me]
        D.blocks([det, info])
    else:
        D.title(R.choice(['Response to Request for Quotation', 'Quotation Response']) + ' ' + rfqno)
        sup = [caps(S, 'Supplier', 'block_caps'), co] + address(R, cc, country=True) + [me, email(me, co)]
        buy = [caps(S, 'Buyer', 'block_caps'), buyer] + address(R, bcc, country=False)
        info = [caps(S, 'Details', 'block_caps'), 'Issued: ' + date_fmt(S, add_days(d, -R.randint(10, 30))),
                'Submitted: ' + date_fmt(S, d), 'Valid for %d days' % R.choice([30, 60, 90])]
        D.blocks([sup, buy, info] if R.random() < 0.5 else [sup, buy])
    ctx = {'town': R.choice(COUNTRY[cc]['towns'])[0], 'month': R.choice(MONTHS), 'a': me,
           'money': money_fmt(S, R.choice([250, 400, 500])).replace('.00', '')}
    D.p(R.choice(['Thank you for the opportunity to respond to this request. ', 'We are pleased to submit our response to the request for quotation issued by %s. ' % buyer.rstrip('.')])
        + R.choice(['The table below sets out how we meet each requirement, followed by our pricing and the assumptions behind it.',
                    'Each requirement is answered in turn below. Where we cannot comply in full we explain what we offer instead.',
                    'Our response covers every requirement in the order of the request document.']))
    F, P, N, A = comp_words(R)
    if R.random() < 0.5:
        D.p('Compliance key: %s, %s, %s or %s.' % (F, P, N, A), small=True)
    D.h(caps(S, R.choice(['Compliance matrix', 'Requirements and responses', 'Statement of compliance'])))
    sections = R.sample(list(RFQ_REQ), R.randint(2, 4))
    keys = ['req', 'comp'] + R.sample(['ref', 'resp', 'evid'], R.randint(1, 3))
    if 'resp' not in keys and R.random() < 0.7:
        keys.append('resp')
    pool = [('ref', Col(caps(S, R.choice(['Ref', 'No.', 'Clause']), 'th_caps'), 'l')),
            ('req', Col(caps(S, 'Requirement', 'th_caps'), 'l', wrap=True, weight=2.2)),
            ('comp', Col(caps(S, R.choice(['Compliance', 'Complies', 'Status']), 'th_caps'), R.choice(['l', 'c']), wrap=F == 'Compliant')),
            ('resp', Col(caps(S, R.choice(['Response', 'Supplier response', 'Comments']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('evid', Col(caps(S, R.choice(['Evidence', 'See', 'Document']), 'th_caps'), 'l'))]
    order = [k for k, _ in pool if k in keys]
    T = Table([dict(pool)[k] for k in order])
    grouped = R.random() < 0.6
    secnum = R.random() < 0.7
    for si, sec in enumerate(sections):
        secno = si + 3
        if grouped:
            T.group('%d %s' % (secno, sec) if secnum else sec)
        reqs = R.sample(RFQ_REQ[sec], max(1, int(R.randint(2, len(RFQ_REQ[sec])) * scale)))
        for ri, (req, resps) in enumerate(reqs):
            resp = fill(R, R.choice(resps), ctx)
            comp = N if resp.startswith('Not') else (P if resp.startswith('Partial') else (A if resp.startswith('Alternative') else F))
            row = {'ref': '%d.%d' % (secno, ri + 1), 'req': req, 'comp': comp, 'resp': resp,
                   'evid': R.choice(['Annex A', 'Annex B', 'Annex C', 'Section 4', 'Price schedule', 'Brochure p. %d' % R.randint(2, 14), ''])}
            if 'resp' not in keys and comp != F:
                row['comp'] = comp
            T.row([row[k] for k in order])
    D.table(T)
    D.h(caps(S, R.choice(['Pricing summary', 'Price schedule', 'Pricing'])))
    items = R.sample(RFQ_ITEMS, max(2, int(R.randint(3, 6) * scale)))
    pc = [('item', Col(caps(S, R.choice(['Item', 'Description']), 'th_caps'), 'l', wrap=R.random() < 0.3)),
          ('qty', Col(caps(S, R.choice(['Qty', 'Quantity']), 'th_caps'), 'r')),
          ('unit', Col(caps(S, R.choice(['Unit price', 'Rate', 'Price each']), 'th_caps'), 'r')),
          ('total', Col(caps(S, R.choice(['Total', 'Amount', 'Line total']), 'th_caps'), 'r'))]
    if R.random() < 0.4:
        pc.insert(0, ('code', Col(caps(S, 'Code', 'th_caps'), 'l')))
    T = Table([c for _, c in pc])
    T.style['numeric'] = R.random() < 0.3
    tot = 0
    for name, q, price in items:
        q = max(1, int(q * R.uniform(0.5, 1.3))) if q > 1 else 1
        price = round(price * R.uniform(0.85, 1.15), 2) if q > 1 else float(price)
        tot += q * price
        row = {'code': '%s%04d' % (R.choice(['HD', 'TC', 'PX', 'QA']), R.randint(100, 9999)), 'item': name, 'qty': str(q),
               'unit': money_fmt(S, price), 'total': money_fmt(S, q * price)}
        T.row([row[k] for k, _ in pc])
    if R.random() < 0.5:
        T.total(R.choice(['Total', 'Total excluding tax', 'Total (excl. VAT)', 'Grand total']), money_fmt(S, tot))
    else:
        T.total('Subtotal', money_fmt(S, tot), 'sub')
        T.total(R.choice(['Discount 5%', 'Volume discount 5%']), '-' + money_fmt(S, tot * 0.05), 'sub')
        T.total('Total', money_fmt(S, tot * 0.95))
    D.table(T)
    D.h(caps(S, R.choice(['Assumptions', 'Notes and assumptions', 'Exclusions'])))
    asum = ['Prices exclude tax, which will be added at the rate in force on the invoice date.',
            'Installation assumes clear access to each floor with a working goods lift.',
            'Quantities may be varied by up to ten percent at the same unit prices.',
            'Delivery dates are subject to a confirmed order by %s.' % pdate(S, add_days(d, 21)),
            'Removal of existing furniture is priced separately and shown as its own line.',
            'This quotation is valid for the period stated above.', 'Our standard terms of sale apply unless agreed otherwise in writing.']
    D.list(R.sample(asum, R.randint(2, 4)), ordered=R.random() < 0.4)
    if R.random() < 0.6:
        D.blocks([[R.choice(['Yours sincerely', 'Kind regards', 'Signed for and on behalf of the supplier']), me,
                   R.choice(['Bid Manager', 'Sales Director', 'Account Director', 'Tender Manager']), co]], titled=False, boxed=False, truth=False)


SPEC_DOMAINS = {
    'purifier': dict(names=['AeroPure', 'Clearflow', 'Veltro'], noun='Commercial Air Purifier', models=['200', '400', '600', '800'],
                     tag=['Quiet, filtered air for offices, clinics and classrooms', 'Clean air for rooms up to %d square metres'],
                     feats=['Three stage filtration with a washable pre filter', 'Automatic mode adjusts fan speed to the measured air quality',
                            'Filter change reminder on the front panel', 'Lockable controls for public spaces', 'Runs at 24 dB on the night setting',
                            'Castors and a recessed handle for moving between rooms'],
                     groups=[('General', [('Coverage', ['Rooms up to 40 square metres', 'Rooms up to 65 square metres', 'Rooms up to 90 square metres', 'Rooms up to 120 square metres']),
                                          ('Filtration', ['Pre filter, HEPA H13, carbon'] * 2 + ['Pre filter, HEPA H14, carbon'] * 2),
                                          ('Air changes', ['5 per hour', '5 per hour', '4 per hour', '4 per hour'])]),
                             ('Dimensions', [('Height', ['560 mm', '640 mm', '720 mm', '810 mm']), ('Width and depth', ['290 x 290 mm', '320 x 320 mm', '360 x 360 mm', '400 x 400 mm']),
                                             ('Weight', ['7.5 kg', '9.8 kg', '12.4 kg', '15.1 kg'])]),
                             ('Electrical', [('Supply', ['220 to 240 V, 50 Hz'] * 4), ('Power use', ['8 to 35 W', '10 to 48 W', '12 to 60 W', '15 to 75 W']),
                                             ('Standby', ['Under 0.5 W'] * 4)]),
                             ('Environment', [('Noise', ['24 to 48 dB', '24 to 52 dB', '26 to 55 dB', '28 to 58 dB']),
                                              ('Operating range', ['5 to 40 °C, up to 85% humidity'] * 4)]),
                             ('Compliance', [('Safety', ['CE, UKCA, IEC 60335'] * 4), ('Filter class', ['EN 1822 tested'] * 4)])],
                     parts=[('Replacement HEPA filter', 'Pack of 1'), ('Carbon filter', 'Pack of 2'), ('Pre filter', 'Pack of 5'),
                            ('Wall bracket kit', 'Each')]),
    'switch': dict(names=['Kestrel', 'Netvale', 'Ostrava'], noun='Managed Network Switch', models=['8P', '16P', '24P', '48P'],
                   tag=['Reliable switching for branch offices and retail sites', 'Power over Ethernet for cameras, phones and access points'],
                   feats=['Web and command line management', 'Power over Ethernet on every copper port', 'Fanless design for quiet rooms',
                          'Lifetime firmware updates at no extra cost', 'Rack mount kit included in the box', 'Cloud management option for multi site estates'],
                   groups=[('Ports', [('Copper ports', ['8 x 1 GbE', '16 x 1 GbE', '24 x 1 GbE', '48 x 1 GbE']), ('Uplinks', ['2 x SFP', '2 x SFP', '4 x SFP+', '4 x SFP+']),
                                      ('Console', ['USB C'] * 4)]),
                           ('Power', [('PoE budget', ['65 W', '130 W', '370 W', '740 W']), ('Input', ['100 to 240 V AC'] * 4),
                                      ('Cooling', ['Fanless', 'Fanless', 'Smart fan', 'Smart fan'])]),
                           ('Performance', [('Switching capacity', ['20 Gbps', '36 Gbps', '128 Gbps', '176 Gbps']), ('MAC table', ['8K entries', '8K entries', '16K entries', '32K entries']),
                                            ('VLANs', ['Up to 256', 'Up to 256', 'Up to 4096', 'Up to 4096'])]),
                           ('Physical', [('Size', ['Desktop', 'Desktop or rack', '1U rack', '1U rack']), ('Weight', ['0.9 kg', '1.6 kg', '3.4 kg', '4.8 kg'])]),
                           ('Warranty', [('Hardware', ['Limited lifetime'] * 4), ('Support', ['Next business day advance replacement'] * 4)])],
                   parts=[('Rack mount kit', 'Each'), ('SFP+ module, short range', 'Each'), ('Stacking cable, 1 m', 'Each'), ('Cloud licence, 3 years', 'Per device')]),
    'chair': dict(names=['Ergon', 'Posture', 'Linden'], noun='Office Task Chair', models=['Essential', 'Plus', 'Executive'],
                  tag=['Comfortable support for a full working day', 'Built for shared desks and hybrid offices'],
                  feats=['Seat depth adjusts by 60 mm', 'Synchronised tilt with four locking positions', 'Recycled plastic shell and frame',
                         'Fabric and mesh backs in twelve colours', 'Tested for users up to 150 kg', 'Tool free arm height and width adjustment'],
                  groups=[('Frame', [('Base', ['Black nylon', 'Polished aluminium', 'Polished aluminium']), ('Castors', ['Hard floor or carpet'] * 3),
                                     ('Gas lift', ['Class 3, 100 mm stroke', 'Class 4, 120 mm stroke', 'Class 4, 120 mm stroke'])]),
                          ('Seat and back', [('Seat width', ['480 mm', '500 mm', '520 mm']), ('Seat height', ['420 to 540 mm', '420 to 550 mm', '430 to 560 mm']),
                                             ('Back', ['Fabric', 'Mesh', 'Leather']), ('Lumbar', ['Fixed', 'Adjustable', 'Adjustable, powered'])]),
                          ('Arms', [('Arm type', ['Fixed loop', 'Height adjustable', 'Fully adjustable'])]),
                          ('Certification', [('Standards', ['EN 1335, BIFMA X5.1'] * 3), ('Warranty', ['5 years', '10 years', '10 years'])])],
                  parts=[('Headrest kit', 'Each'), ('Hard floor castors', 'Set of 5'), ('Replacement seat pad', 'Each'), ('Coat hanger', 'Each')]),
}


def build_specsheet(D, R, scale):
    S = D.S
    dom = SPEC_DOMAINS[R.choice(list(SPEC_DOMAINS))]
    brand = R.choice(dom['names'])
    models = dom['models'][:]
    multi = R.random() < 0.55
    if multi:
        models = models if len(models) <= 3 else R.sample(models, R.randint(2, 4))
        models.sort(key=dom['models'].index)
        title = '%s %s Series' % (brand, dom['noun'])
    else:
        mi = R.randrange(len(models))
        models = [models[mi]]
        title = '%s %s %s' % (brand, models[0], dom['noun'])
    tag = R.choice(dom['tag'])
    if '%d' in tag:
        tag = tag % R.choice([40, 65, 90, 120])
    if R.random() < 0.4:
        masthead(D, R)
    D.title(title, tag if R.random() < 0.6 else None)
    D.p('The %s %s %s' % (brand, dom['noun'].lower(), R.choice([
        'is designed for busy workplaces where reliability matters more than anything else. It is simple to install, easy to look after and backed by a full warranty.',
        'brings the features of our larger models to a compact and affordable unit. Every unit is tested before it leaves the factory.',
        'replaces our previous range with a quieter, more efficient design that costs less to run over its lifetime.'])))
    D.h(caps(S, R.choice(['Key features', 'Features', 'At a glance'])))
    D.list(R.sample(dom['feats'], R.randint(3, 5)))
    D.h(caps(S, R.choice(['Technical specifications', 'Specifications', 'Technical data'])))
    idx = [dom['models'].index(m) for m in models]
    if multi:
        cols = [Col(caps(S, R.choice(['Specification', 'Feature', '']) or 'Model', 'th_caps'), 'l', bold=False)]
        for m in models:
            cols.append(Col('%s %s' % (brand, m) if R.random() < 0.4 else m, R.choice(['l', 'c']), wrap=True))
    else:
        cols = [Col(caps(S, R.choice(['Attribute', 'Specification', 'Item']), 'th_caps'), 'l'),
                Col(caps(S, R.choice(['Value', 'Detail', models[0]]), 'th_caps'), 'l', wrap=True, weight=2)]
    T = Table(cols, header=multi or R.random() < 0.6)
    grouped = R.random() < 0.7
    groups = dom['groups'][:]
    if scale < 1:
        groups = groups[:max(2, int(len(groups) * scale))]
    for g, attrs in groups:
        if grouped:
            T.group(g)
        for a, vals in attrs:
            if multi:
                T.row([a] + [vals[i] for i in idx])
            else:
                T.row([a, vals[idx[0]]])
    D.table(T)
    D.h(caps(S, R.choice(['Ordering information', 'Order codes', 'Accessories and spares'])))
    oc = [Col(caps(S, R.choice(['Part number', 'Order code', 'SKU']), 'th_caps'), 'l'),
          Col(caps(S, 'Description', 'th_caps'), 'l', wrap=R.random() < 0.3, weight=2)]
    extra = R.sample(['pack', 'lead', 'price'], R.randint(0, 2))
    if 'pack' in extra:
        oc.append(Col(caps(S, R.choice(['Pack', 'Unit']), 'th_caps'), 'l'))
    if 'lead' in extra:
        oc.append(Col(caps(S, R.choice(['Lead time', 'Availability']), 'th_caps'), R.choice(['l', 'c'])))
    if 'price' in extra:
        oc.append(Col(caps(S, R.choice(['List price', 'Price']), 'th_caps'), 'r'))
    T = Table(oc)
    pre = brand[:3].upper()
    for m in models:
        r = ['%s-%s-%s' % (pre, re.sub(r'[^A-Z0-9]', '', m.upper())[:4], R.choice(['EU', 'UK', 'US', '01'])), '%s %s %s' % (brand, m, dom['noun'].lower())]
        if 'pack' in extra:
            r.append('Each')
        if 'lead' in extra:
            r.append(R.choice(['In stock', '2 weeks', '3 to 4 weeks', 'To order']))
        if 'price' in extra:
            r.append(money_fmt(S, R.randint(120, 2400) + R.choice([0, 0.5, 0.99])))
        T.row(r)
    for name, pack in R.sample(dom['parts'], R.randint(1, len(dom['parts']))):
        r = ['%s-%s%d' % (pre, R.choice(['AC', 'SP', 'FL', 'KT']), R.randint(10, 99)), name]
        if 'pack' in extra:
            r.append(pack)
        if 'lead' in extra:
            r.append(R.choice(['In stock', '1 week', '2 weeks']))
        if 'price' in extra:
            r.append(money_fmt(S, R.randint(8, 180) + R.choice([0, 0.5, 0.95])))
        T.row(r)
    D.table(T)
    notes = ['Specifications may change without notice as part of continuous improvement.',
             'Figures are typical values measured under laboratory conditions.',
             'Contact your account manager for volume pricing and delivery schedules.',
             'Dimensions are rounded to the nearest millimetre.']
    for x in R.sample(notes, R.randint(1, 2)):
        D.p(x, small=True, italic=R.random() < 0.3)


RMA_PARTS = [('Wireless barcode scanner, 2D imager', 'BS'), ('Thermal label printer, 300 dpi', 'LP'), ('Docking station with USB C', 'DK'),
             ('Replacement battery pack 4400 mAh', 'BP'), ('Conference camera with speakerphone', 'CC'), ('Charging cradle, four slot', 'CR'),
             ('Rugged tablet, 10 inch', 'RT'), ('Receipt printer, 80 mm', 'RP'), ('Handheld terminal with keypad', 'HT'),
             ('Power supply unit, 65 W', 'PS'), ('Wall mount bracket', 'WB'), ('Cash drawer, five note', 'CD')]
RMA_REASON = ['Arrived with cracked housing', 'Wrong model supplied, ordered the 300 dpi version', 'Does not power on after charging overnight',
              'Surplus to requirement, unopened', 'Intermittent connection drops in the cradle', 'Ordered in error', 'Screen shows dead pixels',
              'Battery drains within two hours', 'Missing power cable', 'Damaged in transit, box crushed', 'Paper feed jams on every label',
              'Keypad unresponsive after firmware update']
RMA_COND = ['Unopened', 'Opened, unused', 'Used, faulty', 'Damaged', 'Opened, complete', 'Used']
RMA_RES = ['Replacement', 'Credit to account', 'Repair and return', 'Refund', 'Exchange for correct model', 'Inspect and advise']


def build_rma(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    co, cc = masthead(D, R, cc) if R.random() < 0.6 else (company(R, cc), cc)
    d = workday(R, rand_date(R))
    rma = 'RMA%06d' % R.randint(100000, 999999) if R.random() < 0.5 else 'R-%d-%04d' % (d[0], R.randint(1, 9999))
    D.title(R.choice(['Return Material Authorisation', 'Returns Authorisation', 'Return Authorization', 'Goods Return Note']),
            R.choice(['RMA number ', 'Authorisation no. ', 'Reference ']) + rma if R.random() < 0.5 else None)
    ccc = R.choice(list(COUNTRY))
    cust = company(R, ccc)
    contact = person(R)
    cb = [caps(S, R.choice(['Customer', 'Returned by', 'Account']), 'block_caps'), cust] + address(R, ccc, country=R.random() < 0.5)
    if R.random() < 0.6:
        cb.append('Attn: ' + contact)
    det = [caps(S, R.choice(['Return details', 'Authorisation', 'Details']), 'block_caps'),
           'RMA no.: ' + rma, 'Issued: ' + date_fmt(S, d), 'Return by: ' + date_fmt(S, add_days(d, R.choice([14, 21, 30]))),
           R.choice(['Original order: ', 'Sales order: ', 'Order no.: ']) + 'SO%d' % R.randint(200000, 899999)]
    if R.random() < 0.5:
        det.append('Invoice: INV%d' % R.randint(10000, 99999))
    if R.random() < 0.5:
        det.append('Carrier: ' + R.choice(['Customer arranged', 'Collection booked', 'DHL Express', 'UPS Standard', 'DPD']))
    bl = [cb, det]
    if R.random() < 0.35:
        ret = [caps(S, R.choice(['Return to', 'Send goods to']), 'block_caps'), R.choice(['Returns Department', 'Goods In, Bay 4', 'Service Centre'])] + address(R, cc, country=False)
        bl.append(ret)
    D.blocks(bl)
    D.p(R.choice(['Your return has been authorised. Please pack the items listed below and quote the RMA number on every parcel.',
                  'We have approved the return of the items below. Goods returned without this authorisation may be refused at our warehouse.',
                  'Thank you for letting us know about the problem with your order. The items below are authorised for return under the terms shown.']))
    D.h(caps(S, R.choice(['Items authorised for return', 'Returned items', 'Items'])))
    pool = [('line', Col(caps(S, R.choice(['Line', 'No.']), 'th_caps'), 'r')),
            ('part', Col(caps(S, R.choice(['Part no.', 'Item code', 'SKU']), 'th_caps'), 'l')),
            ('desc', Col(caps(S, 'Description', 'th_caps'), 'l', wrap=True, weight=2)),
            ('serial', Col(caps(S, R.choice(['Serial no.', 'Serial number']), 'th_caps'), 'l')),
            ('qty', Col(caps(S, 'Qty', 'th_caps'), R.choice(['r', 'c']))),
            ('reason', Col(caps(S, R.choice(['Reason', 'Reason for return', 'Fault reported']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('cond', Col(caps(S, 'Condition', 'th_caps'), 'l', wrap=R.random() < 0.3)),
            ('res', Col(caps(S, R.choice(['Resolution', 'Action', 'Outcome']), 'th_caps'), 'l', wrap=R.random() < 0.5))]
    keys = ['desc', 'qty', 'reason'] + R.sample(['line', 'part', 'serial', 'cond', 'res'], R.randint(0, 3))
    order = [k for k, _ in pool if k in keys]
    T = Table([dict(pool)[k] for k in order])
    for i, (desc, code) in enumerate(R.sample(RMA_PARTS, max(1, int(R.randint(2, 6) * scale)))):
        row = {'line': str(i + 1), 'part': '%s-%d' % (code, R.randint(1000, 9999)), 'desc': desc,
               'serial': '%s%d%s' % (R.choice(['SN', 'S', '']), R.randint(10 ** 6, 10 ** 8), R.choice(['', 'A', 'X'])),
               'qty': str(R.choice([1, 1, 1, 2, 3, 5])), 'reason': R.choice(RMA_REASON), 'cond': R.choice(RMA_COND), 'res': R.choice(RMA_RES)}
        T.row([row[k] for k in order])
    D.table(T)
    D.h(caps(S, R.choice(['How to return your goods', 'Return instructions', 'What to do next'])))
    steps = ['Pack each item in its original box where possible, with all cables and accessories.',
             'Write the RMA number clearly on the outside of every parcel.',
             'Include a copy of this authorisation inside the first parcel.',
             'Book a collection with our service desk or hand the parcels to your own carrier.',
             'Keep the proof of postage until we confirm that the goods have arrived.',
             'Remove any personal data and passwords from devices before sending them.']
    D.list(R.sample(steps, R.randint(3, 5)) if R.random() < 0.5 else steps[:R.randint(3, 6)], ordered=R.random() < 0.7)
    notes = ['Items returned unused and unopened may be subject to a restocking fee of 15% of the invoice value.',
             'Credit notes are issued within ten working days of the goods being inspected.',
             'Faulty items found to have no fault on testing will be returned at your cost.',
             'This authorisation expires on the return by date shown above.']
    D.p(' '.join(R.sample(notes, R.randint(1, 3))), small=R.random() < 0.6)


CASE_SCEN = [
    dict(subj='Exports to the finance system fail with a timeout', prod='Ledgerlink Connector', entries=[
        'Customer reported that nightly exports to the finance system fail with a timeout since the March update.',
        'Requested the export log and the connector settings from the customer.',
        'Logs received. The export stops after about 40,000 rows in every failed run.',
        'Reproduced the fault in the test environment with a copy of the customer data.',
        'Engineering confirmed a regression in the default batch size setting.',
        'Workaround sent: reduce the batch size to 5,000 rows in the connector settings.',
        'Customer confirmed that exports have completed on three nights in a row.',
        'Fix released in version 8.4.2 and installed on the customer site.',
        'Case closed with the agreement of the customer.'],
         cause='A change to the default batch size in the March update made large exports exceed the server timeout.',
         fix='The batch size was reduced as a workaround and the default was corrected in version 8.4.2.'),
    dict(subj='Label printers print blank labels after driver update', prod='LP300 Thermal Printer', entries=[
        'Customer reported that four printers in the warehouse print blank labels after the driver update.',
        'Asked the customer to print a test page from the printer menu. Test page printed correctly.',
        'Remote session with the site IT lead. Driver darkness setting found at zero on all four printers.',
        'Reset darkness to the default value. Labels print correctly on the first printer.',
        'Customer applied the same change to the remaining printers.',
        'Raised a defect with the driver team about the setting being lost during the update.',
        'Driver team confirmed the defect and scheduled a fix for the next release.',
        'Case closed. Customer will be told when the corrected driver is available.'],
         cause='The driver installer reset the darkness setting to zero instead of keeping the existing value.',
         fix='Darkness was set back to the default on each printer and a corrected driver has been scheduled.'),
    dict(subj='Delivery notes missing from the customer portal', prod='Customer Portal', entries=[
        'Customer reported that delivery notes for orders shipped this week do not appear in the portal.',
        'Checked the document queue. Delivery notes were created but not published.',
        'Found that the publishing job stopped after a certificate expired on the file server.',
        'Infrastructure team renewed the certificate and restarted the publishing job.',
        'All missing delivery notes now visible in the portal. Customer informed.',
        'Added monitoring for certificate expiry on the file server.',
        'Customer confirmed that this week and last week are complete.',
        'Case closed.'],
         cause='An expired certificate on the file server stopped the job that publishes documents to the portal.',
         fix='The certificate was renewed, the job restarted and expiry monitoring added.'),
    dict(subj='Wrong prices shown on quotes for the Benelux price list', prod='Quote Builder', entries=[
        'Sales team at the customer reported that quotes for Benelux accounts show last year prices.',
        'Confirmed that the new price list was loaded but not set as active for the region.',
        'Activated the new price list and asked the customer to refresh open quotes.',
        'Customer found twelve quotes already sent with the old prices.',
        'Provided a report of the affected quotes with old and new totals.',
        'Customer account manager agreed to honour the quoted prices for these twelve quotes.',
        'Added a check to the price list import that warns when a list is not active.',
        'Case closed after review with the customer.'],
         cause='The new price list was imported without being set as active for the Benelux region.',
         fix='The price list was activated, affected quotes listed for the customer and an import check added.'),
]


def build_cases(D, R, scale):
    S = D.S
    sc = R.choice(CASE_SCEN)
    cc = R.choice(list(COUNTRY))
    cust = company(R, cc)
    d0 = workday(R, rand_date(R))
    caseno = str(R.randint(100000, 999999)) if R.random() < 0.5 else 'CS%d' % R.randint(10000, 99999)
    eng, ctc = person(R), person(R)
    if R.random() < 0.3:
        masthead(D, R)
    D.title(R.choice(['Support Case Summary', 'Case Report', 'Case Summary', 'Incident Summary']),
            ('Case %s: %s' % (caseno, sc['subj'])) if R.random() < 0.5 else None)
    ents = sc['entries']
    nent = max(4, int(len(ents) * scale * R.uniform(0.7, 1.0)))
    keep = sorted(R.sample(range(1, len(ents) - 1), nent - 2))
    ents = [ents[0]] + [ents[i] for i in keep] + [ents[-1]]
    closed = add_days(d0, len(ents) + R.randint(0, 6))
    details = [('Case number', caseno), ('Account', cust), ('Product', sc['prod']),
               ('Priority', R.choice(['P1 Critical', 'P2 High', 'P3 Medium', 'High', 'Medium'])),
               ('Status', R.choice(['Closed', 'Resolved'])), ('Opened', date_fmt(S, d0)), ('Closed', date_fmt(S, closed)),
               ('Engineer', eng), ('Customer contact', ctc)]
    if R.random() < 0.5:
        D.kv(R.sample(details[:3], 3) + details[3:], across=R.choice([1, 2, 2]))
    else:
        a = [caps(S, 'Customer', 'block_caps'), cust, ctc, email(ctc, cust), phone(R, cc)]
        b = [caps(S, 'Case', 'block_caps')] + ['%s: %s' % kv for kv in details if kv[0] not in ('Account', 'Customer contact')][:R.randint(5, 7)]
        D.blocks([a, b])
    D.h(caps(S, R.choice(['Problem description', 'Summary', 'Issue reported'])))
    D.p('%s %s' % (sc['entries'][0], R.choice(['The issue affected day to day work at the customer site and was logged by phone.',
                                                 'The customer rated the business impact as high.',
                                                 'No other customers reported the same problem at the time.'])))
    D.h(caps(S, R.choice(['Timeline', 'Case history', 'Activity log'])))
    pool = [('date', Col(caps(S, 'Date', 'th_caps'), 'l')),
            ('time', Col(caps(S, 'Time', 'th_caps'), R.choice(['l', 'r', 'c']))),
            ('by', Col(caps(S, R.choice(['By', 'Owner', 'Agent']), 'th_caps'), 'l')),
            ('entry', Col(caps(S, R.choice(['Update', 'Activity', 'Entry', 'Notes']), 'th_caps'), 'l', wrap=True, weight=3)),
            ('state', Col(caps(S, 'Status', 'th_caps'), 'l'))]
    keys = ['date', 'entry'] + R.sample(['time', 'by', 'state'], R.randint(0, 3))
    order = [k for k, _ in pool if k in keys]
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.9)
    d = d0
    prev, tmin = None, 0
    states = ['New', 'In progress', 'Waiting on customer', 'In progress', 'With engineering', 'Solution proposed', 'Resolved', 'Closed']
    for i, e in enumerate(ents):
        tmin = R.randint(8 * 60, 11 * 60) if d != prev else min(tmin + R.randint(20, 150), 18 * 60 + R.randint(0, 59))
        prev = d
        row = {'date': date_fmt(S, d), 'time': '%02d:%02d' % divmod(tmin, 60),
               'by': R.choice([eng, eng, ctc, 'Engineering', 'Customer']) if R.random() < 0.5 else initials(R.choice([eng, ctc])),
               'entry': e, 'state': 'Closed' if i == len(ents) - 1 else states[min(i, 6)]}
        T.row([row[k] for k in order])
        d = workday(R, add_days(d, R.choice([0, 1, 1, 2])))
    D.table(T)
    D.h(caps(S, R.choice(['Root cause', 'Cause'])))
    D.p(sc['cause'])
    D.h(caps(S, R.choice(['Resolution', 'Solution'])))
    D.p(sc['fix'] + ' ' + R.choice(['The customer agreed that the case could be closed.', 'No further reports have been received since.',
                                    'The account manager has been briefed.']))
    if R.random() < 0.6:
        D.h(caps(S, R.choice(['Next steps', 'Follow up', 'Lessons learned'])))
        D.list(R.sample(['Review the release notes process so that changes to defaults are called out.',
                         'Share this summary with the account manager before the quarterly review.',
                         'Add the fault and its workaround to the knowledge base.',
                         'Check other customers on the same version for the same setting.',
                         'Offer the customer a short call with the product team.'], R.randint(2, 4)))
    if R.random() < 0.4:
        D.h(caps(S, 'Related cases'))
        T = Table([Col(caps(S, 'Case', 'th_caps')), Col(caps(S, 'Subject', 'th_caps'), wrap=R.random() < 0.4, weight=2),
                   Col(caps(S, 'Status', 'th_caps'))])
        for s2 in R.sample([x for x in CASE_SCEN if x is not sc], 2):
            T.row([str(R.randint(100000, 999999)), s2['subj'], R.choice(['Closed', 'Open', 'Resolved'])])
        D.table(T)


TIERS = [('Platinum', 'Gold', 'Silver', 'Registered'), ('Premier', 'Advanced', 'Select', 'Member'),
         ('Elite', 'Preferred', 'Authorised', 'Associate')]
SPECIAL = ['Installation, training and first line support', 'Warehouse automation and barcode systems',
           'Cloud migration for small finance teams', 'Retail point of sale and kiosk fit out', 'Healthcare and care home deployments',
           'Public sector frameworks and tenders', 'Managed print and document capture', 'Field service and rugged devices',
           'Hospitality systems and guest wifi', 'Education sector, schools and colleges', 'Data analytics and reporting dashboards',
           'Payroll and HR integrations', 'Network design and structured cabling', 'Repairs, spares and extended warranty']


def build_directory(D, R, scale):
    S = D.S
    t1, t2, t3, t4 = R.choice(TIERS)
    vendor = R.choice(CO_A)
    d = rand_date(R)
    D.title(R.choice(['%s Partner Directory' % vendor, 'Authorised Partner Directory', 'Reseller Directory', 'Find a Partner']),
            R.choice(['Edition %s %d' % (MONTHS[d[1] - 1], d[0]), 'Updated %s' % pdate(S, d), None]))
    D.p(R.choice(['Our partners sell, install and support %s products in every region listed below. ' % vendor,
                  'This directory lists the partners authorised to resell and support our products. ']) +
        R.choice(['Each partner has passed our training and holds the tier shown.', 'Contact any partner directly for a quote or a demonstration.',
                  'Partners are listed by region and then by name.']))
    if R.random() < 0.6:
        D.h(caps(S, R.choice(['Partner tiers', 'About the tiers'])))
        tiers = ['%s: %s' % (t1, 'highest level of certification, with a dedicated support line and demo centre.'),
                 '%s: %s' % (t2, 'certified sales and technical staff in every office.'),
                 '%s: %s' % (t3, 'trained to sell and install the core range.')]
        if R.random() < 0.5:
            tiers.append('%s: %s' % (t4, 'registered to resell, with support from our own team.'))
        D.list(tiers)
    pool = [('partner', Col(caps(S, 'Partner', 'th_caps'), 'l', wrap=R.random() < 0.3, weight=1.3)),
            ('tier', Col(caps(S, R.choice(['Tier', 'Level', 'Status']), 'th_caps'), R.choice(['l', 'c']))),
            ('city', Col(caps(S, R.choice(['City', 'Location', 'Town']), 'th_caps'), 'l')),
            ('spec', Col(caps(S, R.choice(['Specialisms', 'Focus', 'Areas of expertise']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('contact', Col(caps(S, 'Contact', 'th_caps'), 'l')),
            ('phone', Col(caps(S, R.choice(['Phone', 'Telephone', 'Tel.']), 'th_caps'), 'l')),
            ('since', Col(caps(S, R.choice(['Since', 'Partner since', 'Joined']), 'th_caps'), R.choice(['r', 'c'])))]
    keys = ['partner'] + R.sample(['tier', 'city', 'spec', 'contact', 'phone', 'since'], R.randint(2, 5))
    if 'phone' in keys and 'spec' in keys and 'contact' in keys and len(keys) == 6:
        keys.remove('since') if 'since' in keys else keys.remove('tier')
    order = [k for k, _ in pool if k in keys]
    ccs = R.sample(list(COUNTRY), R.randint(2, 4))
    one = R.random() < 0.5
    T = Table([dict(pool)[k] for k in order]) if one else None
    used = set()
    for cc in ccs:
        reg = COUNTRY[cc]['name']
        if one:
            T.group(reg)
        else:
            D.h(caps(S, reg))
            T = Table([dict(pool)[k] for k in order])
        for _ in range(max(2, int(R.randint(2, 5) * scale))):
            co = company(R, cc)
            while co in used:
                co = company(R, cc)
            used.add(co)
            cp = person(R)
            row = {'partner': co, 'tier': R.choice([t1, t2, t2, t3, t3, t4]), 'city': R.choice(COUNTRY[cc]['towns'])[0],
                   'spec': R.choice(SPECIAL), 'contact': cp, 'phone': phone(R, cc), 'since': str(R.randint(2006, 2024))}
            T.row([row[k] for k in order])
        if not one:
            D.table(T)
    if one:
        D.table(T)
    D.p(R.choice(['Partner details are checked every quarter. To report a change, contact the partner team.',
                  'A partner listed here is an independent business and not an agent of %s.' % vendor,
                  'Tiers are reviewed each year against sales, training and customer satisfaction.']), small=True, italic=R.random() < 0.4)


WARR = [
    ('Frame and mechanism', ['10 years', '5 years', 'Lifetime'], 'Structural failure of welded joints and the tilt mechanism under normal use', 'Damage from misuse, overloading or repairs by others'),
    ('Upholstery and foam', ['3 years', '2 years', '5 years'], 'Seams that split and foam that loses its shape', 'Normal wear, fading, staining and pilling of fabric'),
    ('Gas lift and castors', ['5 years', '2 years', '3 years'], 'Gas lifts that sink or stick and castors that crack', 'Wear caused by unsuitable floor surfaces'),
    ('Electronics and control unit', ['2 years', '3 years', '12 months'], 'Failure of the motor, control box or handset in normal use', 'Power surges, liquid damage and unapproved power supplies'),
    ('Battery', ['12 months', '2 years', '6 months'], 'Loss of capacity below 70% of the rated value', 'Gradual loss of capacity through normal charging'),
    ('Labour and call out', ['12 months', '2 years', '3 years'], 'Engineer visits to repair a covered fault on site', 'Visits where no fault is found or access is refused'),
    ('Accessories', ['12 months', '6 months', '2 years'], 'Manufacturing faults in cables, brackets and chargers', 'Loss, theft or accidental breakage'),
    ('Display panel', ['3 years', '2 years', '5 years'], 'Dead pixels above the stated limit and backlight failure', 'Screen burn from static images and cracked glass'),
]
CLAIM = ['Online claim form', 'Call the service desk', 'Return to your dealer', 'Email the warranty team', 'Book an engineer visit']
PLANS = [('Care Plus', '3 years', 'Parts and labour, next day engineer visit, one free service each year'),
         ('Care Premium', '5 years', 'All Care Plus cover, accidental damage and a loan unit during repairs'),
         ('Care Essentials', '2 years', 'Parts only, return to base repair'), ('Business Cover', '4 years', 'Parts, labour and battery replacement once')]


def build_warranty(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    if R.random() < 0.6:
        co, cc = masthead(D, R, cc)
    else:
        co = company(R, cc)
    d = rand_date(R)
    reg = 'WR%d' % R.randint(1000000, 9999999)
    prod = R.choice(['Ergon Executive Task Chair', 'Linden Sit Stand Desk', 'Veltro 400 Air Purifier', 'Kestrel Rugged Tablet',
                     'Clearflow Water Dispenser', 'Netvale Conference Display'])
    D.title(R.choice(['Warranty Registration Confirmation', 'Your Warranty Certificate', 'Warranty Registration', 'Product Warranty']),
            prod if R.random() < 0.4 else None)
    occ = R.choice(list(COUNTRY))
    owner = company(R, occ) if R.random() < 0.7 else None
    cp = person(R)
    ob = [caps(S, R.choice(['Registered owner', 'Owner', 'Customer']), 'block_caps')] + ([owner, 'Attn: ' + cp] if owner else [cp]) + address(R, occ, country=R.random() < 0.5)
    pb = [caps(S, R.choice(['Product registered', 'Product', 'Registration details']), 'block_caps'), 'Product: ' + prod,
          'Serial number: %s%d' % (R.choice(['', 'SN', 'E']), R.randint(10 ** 7, 10 ** 9)), 'Purchase date: ' + date_fmt(S, d),
          'Registered: ' + date_fmt(S, add_days(d, R.randint(1, 25))), 'Registration no.: ' + reg]
    if R.random() < 0.5:
        pb.insert(4, 'Supplied by: ' + company(R, occ))
    D.blocks([ob, pb])
    D.p(R.choice(['Thank you for registering your product. This letter confirms the cover that applies from the date of purchase.',
                  'Your product is now registered. Please keep this confirmation with your proof of purchase, as you will need both to make a claim.',
                  'We have recorded the registration below. The warranty gives you the rights set out in this document in addition to your rights under law.']))
    D.h(caps(S, R.choice(['What your warranty covers', 'Warranty cover', 'Cover at a glance'])))
    pool = [('part', Col(caps(S, R.choice(['Part', 'Component', 'Covered item']), 'th_caps'), 'l', wrap=R.random() < 0.4)),
            ('period', Col(caps(S, R.choice(['Period', 'Cover', 'Term']), 'th_caps'), R.choice(['l', 'c', 'r']))),
            ('cov', Col(caps(S, R.choice(['What is covered', 'Covered', 'Includes']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('not', Col(caps(S, R.choice(['Not covered', 'Exclusions', 'What is not covered']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('claim', Col(caps(S, R.choice(['How to claim', 'Claim route']), 'th_caps'), 'l', wrap=True))]
    keys = ['part', 'period'] + R.sample(['cov', 'not', 'claim'], R.randint(1, 3))
    order = [k for k, _ in pool if k in keys]
    T = Table([dict(pool)[k] for k in order], header=R.random() < 0.95)
    for part, periods, cov, nc in R.sample(WARR, max(2, int(R.randint(3, 6) * scale))):
        row = {'part': part, 'period': R.choice(periods), 'cov': cov, 'not': nc, 'claim': R.choice(CLAIM)}
        T.row([row[k] for k in order])
    D.table(T)
    if R.random() < 0.6:
        D.h(caps(S, R.choice(['Extend your cover', 'Extended warranty plans', 'Optional plans'])))
        pc = [Col(caps(S, 'Plan', 'th_caps'), 'l'), Col(caps(S, R.choice(['Term', 'Length']), 'th_caps'), R.choice(['l', 'c'])),
              Col(caps(S, R.choice(['Includes', 'What you get']), 'th_caps'), 'l', wrap=True, weight=3),
              Col(caps(S, R.choice(['Price', 'Cost']), 'th_caps'), 'r')]
        if R.random() < 0.4:
            pc = [pc[0], pc[2], pc[3]]
        T = Table(pc)
        for name, term, inc in R.sample(PLANS, R.randint(2, 3)):
            row = [name, term, inc, money_fmt(S, R.choice([49, 79, 99, 129, 149, 199, 249]) + R.choice([0, 0.99, 0.5]))]
            if len(pc) == 3:
                row = [row[0], row[2], row[3]]
            T.row(row)
        D.table(T)
    D.h(caps(S, R.choice(['Conditions', 'Terms of the warranty', 'Important conditions'])))
    conds = ['The warranty applies only to products bought new from an authorised dealer.',
             'Proof of purchase showing the date and the serial number is required for every claim.',
             'Repairs must be carried out by our engineers or an approved service partner.',
             'We may repair or replace a faulty part with a new or reconditioned part of equal quality.',
             'The warranty period is not extended by a repair or replacement.',
             'The product must be used and maintained as described in the user guide.',
             'Cover is transferable to a new owner if the product is sold within the warranty period.']
    D.list(R.sample(conds, R.randint(3, 5)), ordered=R.random() < 0.6)
    D.p('To make a claim, %s and quote registration number %s.' % (
        R.choice(['call our service desk on %s' % phone(R, cc, text=True), 'email %s' % ('warranty@' + email('a b', co).split('@')[1]), 'contact the dealer who supplied the product']), reg))


VENUES = ['The Calder Hotel and Conference Centre', 'Riverside House Meeting Rooms', 'Harbour View Hotel', 'The Old Mill Conference Venue',
          'Grange Park Hotel', 'Kingsway Business Centre', 'Linden Hall Country Hotel']
BOOK_ITEMS = [('Meeting room hire', 'Main suite, boardroom layout for {n}', 'day', (450, 1200)),
              ('Day delegate rate', 'Room, projector, lunch and two refreshment breaks', 'person', (38, 75)),
              ('Accommodation', 'Standard double room with breakfast', 'night', (95, 185)),
              ('Accommodation', 'Executive king room with breakfast and parking', 'night', (140, 260)),
              ('Dinner', 'Three course dinner in the private dining room', 'person', (32, 65)),
              ('Breakout room', 'Syndicate room for up to eight people', 'day', (120, 260)),
              ('Audio visual', 'Two wireless microphones and a technician for the morning', 'day', (180, 420)),
              ('Drinks reception', 'Sparkling wine and canapés on the terrace', 'person', (14, 28)),
              ('Car parking', 'Reserved spaces in the front car park', 'space', (8, 15))]
CANCEL = [('More than %d days before arrival', 'No charge'), ('%d to %d days before arrival', '25% of the booking value'),
          ('%d to %d days before arrival', '50% of the booking value'), ('Less than %d days before arrival', 'Full booking value'),
          ('Reduction in numbers', 'Up to 10% free of charge until 14 days before arrival')]


def build_booking(D, R, scale):
    S = D.S
    cc = R.choice(list(COUNTRY))
    venue = R.choice(VENUES)
    vb = [venue] + address(R, cc, country=R.random() < 0.5)
    vr = [R.choice(['Reservations', 'Events office', 'Conference team']), R.choice(['Tel. ', '']) + phone(R, cc),
          R.choice(['events@', 'reservations@', 'meetings@']) + ''.join(re.sub(r'[^a-z]', '', w) for w in venue.lower().replace('the ', '').split()[:2])
          + {'UK': '.co.uk', 'IE': '.ie', 'DE': '.de', 'FR': '.fr', 'NL': '.nl', 'AU': '.com.au', 'CA': '.ca'}.get(cc, '.com')]
    D.blocks([vb, vr], titled=R.random() < 0.6, align_last_right=R.random() < 0.6)
    d = workday(R, rand_date(R))
    ref = R.choice(['BK', 'CNF', 'EV']) + str(R.randint(100000, 999999))
    D.title(R.choice(['Booking Confirmation', 'Confirmation of Booking', 'Event Booking Confirmation']),
            R.choice(['Reference ' + ref, None, 'Thank you for your booking']))
    occ = R.choice([c for c in COUNTRY if c != cc])
    org = company(R, occ)
    cp = person(R)
    ob = [caps(S, R.choice(['Booked by', 'Organiser', 'Client']), 'block_caps'), cp, org] + address(R, occ, country=R.random() < 0.4)
    arr = add_days(d, R.randint(20, 90))
    nights = R.randint(1, 3)
    n = R.choice([12, 16, 20, 24, 30, 40, 60])
    bd = [caps(S, R.choice(['Booking details', 'Your booking', 'Event details']), 'block_caps'), 'Reference: ' + ref,
          'Booked on: ' + date_fmt(S, d), 'Arrival: ' + date_fmt(S, arr), 'Departure: ' + date_fmt(S, add_days(arr, nights)),
          'Delegates: %d' % n]
    if R.random() < 0.5:
        bd.append('Event: ' + R.choice(['Partner Kick Off', 'Customer Advisory Board', 'Sales Conference', 'Product Launch', 'Key Account Workshop']))
    D.blocks([ob, bd])
    D.p(R.choice(['Dear %s, thank you for choosing %s. We are pleased to confirm your booking as set out below.' % (cp.split()[0], venue),
                  'We are delighted to confirm the arrangements for your event. Please check the details and let us know of any changes as soon as possible.',
                  'This confirmation replaces any earlier quotation. Please read the terms below, which form part of the booking.']))
    D.h(caps(S, R.choice(['Your booking', 'Booking summary', 'Charges'])))
    pool = [('date', Col(caps(S, 'Date', 'th_caps'), 'l')),
            ('item', Col(caps(S, R.choice(['Item', 'Service']), 'th_caps'), 'l')),
            ('det', Col(caps(S, R.choice(['Details', 'Description']), 'th_caps'), 'l', wrap=True, weight=2)),
            ('qty', Col(caps(S, R.choice(['Qty', 'Quantity', 'No.']), 'th_caps'), R.choice(['r', 'c']))),
            ('rate', Col(caps(S, R.choice(['Rate', 'Unit price', 'Price']), 'th_caps'), 'r')),
            ('amt', Col(caps(S, R.choice(['Amount', 'Total']), 'th_caps'), 'r'))]
    keys = ['item', 'det', 'amt'] + R.sample(['date', 'qty', 'rate'], R.randint(0, 3))
    if R.random() < 0.25:
        keys.remove('det')
    order = [k for k, _ in pool if k in keys]
    T = Table([dict(pool)[k] for k in order])
    tot = 0
    items = R.sample(BOOK_ITEMS, max(2, int(R.randint(3, 6) * scale)))
    for name, det, unit, (lo, hi) in items:
        rate = float(R.randint(lo, hi))
        q = {'day': 1, 'person': n, 'night': R.randint(2, n // 2) * nights, 'space': R.randint(4, 12)}[unit]
        tot += q * rate
        row = {'date': date_fmt(S, add_days(arr, R.randint(0, nights) if unit in ('person', 'day') else 0)), 'item': name, 'det': det.format(n=n), 'qty': str(q),
               'rate': money_fmt(S, rate), 'amt': money_fmt(S, q * rate)}
        T.row([row[k] for k in order])
    if len(order) >= 2:
        if R.random() < 0.5:
            T.total('Total', money_fmt(S, tot))
        else:
            T.total(R.choice(['Subtotal', 'Net total']), money_fmt(S, tot), 'sub')
            T.total(R.choice(['VAT at 20%', 'Tax 20%']), money_fmt(S, tot * 0.2), 'sub')
            T.total(R.choice(['Total', 'Total due', 'Booking total']), money_fmt(S, tot * 1.2))
    T.style['total_right'] = R.random() < 0.7
    D.table(T)
    dep = tot * R.choice([0.2, 0.25, 0.3])
    D.p('A deposit of %s is due by %s. The balance is payable %s.' % (money_fmt(S, dep), pdate(S, add_days(d, 14)),
                                                                      R.choice(['on departure', 'within 30 days of the invoice', 'seven days before arrival'])))
    D.h(caps(S, R.choice(['Cancellation terms', 'Cancellation charges', 'If you need to cancel'])))
    a, b = R.choice([(60, 30), (42, 28), (90, 45), (56, 28)])
    c = R.choice([14, 7, 10])
    rows = [(CANCEL[0][0] % a, CANCEL[0][1]), (CANCEL[1][0] % (b, a), CANCEL[1][1]), (CANCEL[2][0] % (c, b - 1), CANCEL[2][1]),
            (CANCEL[3][0] % c, CANCEL[3][1])]
    if R.random() < 0.4:
        rows.append(CANCEL[4])
    cols = [Col(caps(S, R.choice(['Notice given', 'When you cancel', 'Cancellation received']), 'th_caps'), 'l', wrap=R.random() < 0.3),
            Col(caps(S, R.choice(['Charge', 'Cancellation charge', 'You pay']), 'th_caps'), 'l', wrap=R.random() < 0.5)]
    T = Table(cols, header=R.random() < 0.85)
    for r in rows:
        T.row(list(r))
    D.table(T)
    D.h(caps(S, R.choice(['On the day', 'Arrival information', 'Good to know'])))
    D.list(R.sample(['Rooms are available from 08:00 for setting up.', 'Bedrooms are ready from 15:00 and must be vacated by 11:00.',
                     'Final numbers and dietary needs are due seven days before arrival.', 'Free wifi is available throughout the building.',
                     'Our duty manager will meet you at reception on arrival.', 'The nearest station is a ten minute walk away.'], R.randint(3, 5)))


KINDS = {'minutes': build_minutes, 'rfq': build_rfq, 'specsheet': build_specsheet, 'returns': build_rma, 'cases': build_cases,
         'directory': build_directory, 'warranty': build_warranty, 'venue': build_booking}
# Kinds that answer to a name other than the one their pages were first drawn under keep that
# name in their seeds, so that their pages stay the same.
SEEDED_AS = {'returns': 'rma', 'venue': 'booking'}


def make_one(kind, seed, i, outdir):
    maker = MAKERS[(i + seed) % 4]
    base = os.path.join(outdir, '%s-%d-%03d' % (kind, seed, i))
    scale = 1.0
    seeded = SEEDED_AS.get(kind, kind)
    for attempt in range(12):
        R = random.Random('%s/%d/%d/%d' % (seeded, seed, i, attempt))
        S = pick_style(R, maker, seeded)
        D = Doc(R, S)
        KINDS[kind](D, R, scale)
        if not check_doc(D):
            continue
        RENDER[maker](D, base + '.pdf')
        if pdf_pages(base + '.pdf') <= 2:
            break
        scale *= 0.75
    else:
        raise RuntimeError('no page made for %s' % base)
    units, paras, blocks = truth(D)
    json.dump({'maker': maker, 'units': units, 'paras': paras, 'blocks': blocks}, open(base + '.json', 'w'), ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main(KINDS, make_one)
